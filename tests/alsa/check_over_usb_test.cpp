// zvk-update --check over a USB MIDI interface with Midi Through listed
// before it, as on every Linux machine, and an interface whose raw device
// another program holds.

#include "alsa_program_fixture.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>

using namespace std::chrono_literals;

namespace {

// Each check is a new start whose replies race the real stack's timing. Which
// request may leave is decided by the run's kind and checked event by event
// in virtual time; five starts still meet each race a real machine brings,
// and twenty found nothing more while taking two and a half minutes.
constexpr int kRuns = 5;

// The requests that write the module: none may leave during a check pass.
constexpr std::array<const char*, 7> kInstallationRequests = {
    "Select Device", "Select Block", "Download", "Write Block", "Check Sum", "Up Baudrate", "Baudrate Reset",
};

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(AlsaProgramTest, RepeatedChecksBehindMidiThroughSendTheModuleNoInstallationRequest)
{
    const std::optional<SUsbGadget> gadget = UsbGadget();
    if (!gadget || !HasSequencerClient("Midi Through"))
        GTEST_SKIP() << "needs Midi Through and the USB MIDI gadget";
    auto pEmulator = StartEmulator({"--rawmidi", gadget->strRawMidi});
    for (int nRun = 1; nRun <= kRuns; ++nRun) {
        SCOPED_TRACE(nRun);
        const std::filesystem::path log = m_dir / ("check-" + std::to_string(nRun) + ".log");
        const SProgramRun run = RunUpdate({"--check", "--wait", "60", "--log", log.string()});
        EXPECT_EQ(run.nExitStatus, 0) << run.strOut << run.strErr;
        EXPECT_NE(run.strOut.find("Ver 1.20 --> 1.30"), std::string::npos) << run.strOut;
        EXPECT_EQ(run.strOut.find("Updating"), std::string::npos) << run.strOut;
        const std::string strLog = ReadText(log);
        EXPECT_NE(strLog.find("Update Mode On"), std::string::npos) << strLog;
        for (const char* pszRequest : kInstallationRequests)
            EXPECT_EQ(strLog.find(pszRequest), std::string::npos) << pszRequest << " in\n" << strLog;
    }
    const std::string strSummary = StopEmulator(pEmulator);
    EXPECT_NE(strSummary.find("with 0 violations"), std::string::npos) << strSummary;
    EXPECT_EQ(DescribeDifference(ReadMemoryFile(MemoryFile()), FactoryMemory()), "equal");
}

// The interface's raw device held by a program started with amidi, as the
// README's troubleshooting describes: its port is named as a person knows it,
// and as in use rather than broken.
TEST_F(AlsaProgramTest, AUsbInterfaceWhoseRawDeviceAnotherProgramHoldsIsNamedAsInUse)
{
    const std::optional<SUsbGadget> gadget = UsbGadget();
    const char* pszCard = std::getenv("ZVK_USB_CARD");
    if (!gadget || !pszCard)
        GTEST_SKIP() << "needs the USB MIDI gadget";
    auto pEmulator = StartEmulator({"--rawmidi", gadget->strRawMidi});
    {
        CChildProcess holder("/usr/bin/amidi", {"-p", std::string("hw:") + pszCard + ",0", "-d"}, Env());
        ASSERT_TRUE(holder.IsStarted());
        // amidi opens the device at once; give it a moment under emulation.
        std::this_thread::sleep_for(1s);
        const SProgramRun held = RunUpdate({"--check", "--wait", "10"});
        const std::string strSaid = held.strOut + held.strErr;
        EXPECT_EQ(held.nExitStatus, 3) << strSaid;
        EXPECT_NE(strSaid.find("\nZVK700 MIDI 1 is in use by another program.\n"), std::string::npos) << strSaid;
        EXPECT_EQ(strSaid.find("cannot be opened"), std::string::npos) << strSaid;
    }
    // Once the other program lets go, the module is found.
    const SProgramRun freed = RunUpdate({"--check", "--wait", "60"});
    EXPECT_EQ(freed.nExitStatus, 0) << freed.strOut << freed.strErr;
    StopEmulator(pEmulator);
}

}  // namespace
