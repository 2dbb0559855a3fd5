#include "alsa_program_fixture.h"

#include <chrono>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr const char* kVersionLine = "Ver 1.20 --> 1.30";
// What the form says when a run ended because no reply came.
constexpr const char* kNoAnswer = "no answer from the module";

class AlsaUpdate : public AlsaProgramTest {
protected:
    // A whole update through the module at the emulator's arguments: found,
    // versions shown, completed, and the module's memory as it should be.
    void ExpectCompleteUpdate(const std::vector<std::string>& emulatorArgs)
    {
        auto pEmulator = StartEmulator(emulatorArgs);
        const SProgramRun run = RunUpdate({"--yes", "--wait", "60"});
        EXPECT_EQ(run.nExitStatus, 0) << run.strOut << run.strErr;
        EXPECT_NE(run.strOut.find(kVersionLine), std::string::npos) << run.strOut;
        EXPECT_NE(run.strOut.find("Completed."), std::string::npos) << run.strOut;
        const std::string strSummary = StopEmulator(pEmulator);
        EXPECT_NE(strSummary.find("with 0 violations"), std::string::npos) << strSummary;
        EXPECT_EQ(DescribeDifference(ReadMemoryFile(MemoryFile()), UpdatedMemory()), "equal");
    }

    // Starts an update and waits until it has written a tenth of the images.
    std::unique_ptr<CChildProcess> StartUpdateUntilUnderway()
    {
        auto pUpdate = StartUpdate({"--yes", "--wait", "60"});
        EXPECT_TRUE(pUpdate->WaitForOutput("Progress: 10 %", kUpdateLimit)) << pUpdate->Out() << pUpdate->Err();
        return pUpdate;
    }

    // The run that lost its module ends with the failure line.
    static void ExpectEndedWithTheFailureLine(CChildProcess& update)
    {
        EXPECT_EQ(update.Wait(60s), 1) << update.Out() << update.Err();
        EXPECT_NE(update.Err().find("Update failed: "), std::string::npos) << update.Err();
        EXPECT_EQ(update.Out().find("Completed."), std::string::npos) << update.Out();
    }
};

TEST_F(AlsaUpdate, BehindTheSecondOfSeveralVirMidiCardsTheModuleIsFoundAndUpdated)
{
    const std::vector<SVirMidiPort> aCards = VirMidiCards();
    if (aCards.size() < 2 || !HasSequencerClient("Midi Through"))
        GTEST_SKIP() << "needs Midi Through and two VirMIDI cards";
    // Midi Through echoes every request and the first card's port answers
    // nothing: both pairs are given up before the module's.
    ExpectCompleteUpdate({"--rawmidi", aCards[1].strRawDevice});
}

// The module's two ports share no name; beside them Midi Through echoes every
// question and a VirMIDI card is silent. Only the module's answer pairs them.
TEST_F(AlsaUpdate, BehindAnInputAndAnOutputWhoseNamesShareNothingTheModuleIsFoundAndUpdated)
{
    ExpectCompleteUpdate({"--seq", "--in-name", "Pad Bank Sender", "--out-name", "Sound Engine"});
}

TEST_F(AlsaUpdate, ThroughAUsbMidiInterfaceTheModuleIsFoundAndUpdated)
{
    const std::optional<SUsbGadget> gadget = UsbGadget();
    if (!gadget)
        GTEST_SKIP() << "no USB MIDI gadget";
    ExpectCompleteUpdate({"--rawmidi", gadget->strRawMidi});
}

// Every pair is asked for its identity along with its model name, so a
// module in normal mode is told apart within the default wait.
TEST_F(AlsaUpdate, AModuleInNormalModeIsAskedToStartInUpdateMode)
{
    const std::vector<SVirMidiPort> aCards = VirMidiCards();
    if (aCards.empty())
        GTEST_SKIP() << "needs a VirMIDI card";
    auto pEmulator = StartEmulator({"--rawmidi", aCards.back().strRawDevice, "--normal-mode"});
    const SProgramRun run = RunUpdate({"--yes"});
    EXPECT_EQ(run.nExitStatus, 4) << run.strOut << run.strErr;
    EXPECT_NE(run.strOut.find("Please start up in the update mode."), std::string::npos) << run.strOut;
    const std::string strSummary = StopEmulator(pEmulator);
    EXPECT_NE(strSummary.find("Identity"), std::string::npos) << strSummary;
    EXPECT_EQ(DescribeDifference(ReadMemoryFile(MemoryFile()), FactoryMemory()), "equal");
}

TEST_F(AlsaUpdate, AModuleClientThatEndsMidUpdateEndsTheRunAndASecondRunCompletes)
{
    auto pEmulator = StartEmulator({"--seq"});
    auto pUpdate = StartUpdateUntilUnderway();
    // The module's client leaves the sequencer: the announcement reaches the
    // frame at once, long before a wait for a reply could expire.
    StopEmulator(pEmulator);
    ExpectEndedWithTheFailureLine(*pUpdate);
    EXPECT_EQ(pUpdate->Err().find(kNoAnswer), std::string::npos) << pUpdate->Out() << pUpdate->Err();

    ExpectCompleteUpdate({"--seq"});
}

TEST_F(AlsaUpdate, AUsbInterfaceUnpluggedMidUpdateEndsTheRunAndASecondRunCompletes)
{
    const std::optional<SUsbGadget> gadget = UsbGadget();
    if (!gadget)
        GTEST_SKIP() << "no USB MIDI gadget";
    auto pEmulator = StartEmulator({"--rawmidi", gadget->strRawMidi});
    auto pUpdate = StartUpdateUntilUnderway();
    // A pulled cable: the USB driver reports a disconnect, the module keeps
    // running. Under software emulation the disconnect can take longer than
    // the wait for a reply, so the run may also end for want of an answer.
    const SProgramRun unplug = RunProgram(gadget->strControl, {"--unplug"}, {}, 30s);
    ASSERT_EQ(unplug.nExitStatus, 0) << unplug.strErr;
    ExpectEndedWithTheFailureLine(*pUpdate);

    const SProgramRun replug = RunProgram(gadget->strControl, {"--replug"}, {}, 30s);
    ASSERT_EQ(replug.nExitStatus, 0) << replug.strErr;
    StopEmulator(pEmulator);
    ExpectCompleteUpdate({"--rawmidi", gadget->strRawMidi});
}

TEST_F(AlsaUpdate, DownloadsWithChecksumErrorsAreSentAgainAndAWriteFailureEndsTheRunWithItsText)
{
    // The third and fourth Downloads are answered 02, the first Write Block is refused.
    auto pEmulator = StartEmulator({"--seq", "--fault", "resend:3:2", "--fault", "fail:write-block:1:Write Error"});
    const SProgramRun run = RunUpdate({"--yes", "--wait", "60"});
    EXPECT_EQ(run.nExitStatus, 1) << run.strOut << run.strErr;
    EXPECT_NE(run.strErr.find("Update failed: Write Error"), std::string::npos) << run.strErr;
    const std::string strSummary = StopEmulator(pEmulator);
    // A segment of 0x4000 bytes is 7 packets; the third was sent three times.
    EXPECT_NE(strSummary.find("Download 9, "), std::string::npos) << strSummary;
    EXPECT_NE(strSummary.find("Write Block 1"), std::string::npos) << strSummary;
    EXPECT_EQ(DescribeDifference(ReadMemoryFile(MemoryFile()), FactoryMemory()), "equal");
}

}  // namespace
