#include "alsa_program_fixture.h"

#include "emulator/module_emulator.h"
#include "midi/midi_ctrl.h"
#include "midi/midi_in_drv.h"
#include "midi/system_backend.h"
#include "platform/command_target.h"
#include "platform/sim_loop.h"
#include "protocol/sysex_codec.h"

#include <functional>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The replies a module gives, as a local emulator with the same start gives them.
class CRecordingLink final : public CVirtualDeviceLink {
public:
    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds) override
    {
        m_aSent.push_back(std::move(message));
    }
    void Unplug() override {}

    std::vector<Bytes> m_aSent;
};

class CCommandCounter final : public CCommandTarget {
public:
    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        ++m_anCounts[nCommand];
        return true;
    }
    int Count(std::uint32_t nCommand) const
    {
        const auto it = m_anCounts.find(nCommand);
        return it == m_anCounts.end() ? 0 : it->second;
    }

private:
    std::map<std::uint32_t, int> m_anCounts;
};

class AlsaLargestReply : public AlsaProgramTest {
protected:
    void SetUp() override
    {
        AlsaProgramTest::SetUp();
        m_loop.SetTarget(CLoop::ETarget::Engine, &m_commands);
        m_module.Attach(m_replies);
    }
    void TearDown() override
    {
        m_loop.SetTarget(CLoop::ETarget::Engine, nullptr);
        AlsaProgramTest::TearDown();
    }

    // The index of the port whose listed name passes the test; -1 if none.
    static int IndexOf(const CMidiPortBackend& backend, bool bInput, const std::function<bool(const std::string&)>& isIt)
    {
        const int nCount = bInput ? backend.InputCount() : backend.OutputCount();
        for (int i = 0; i < nCount; ++i) {
            if (isIt((bInput ? backend.InputName(i) : backend.OutputName(i)).value_or("")))
                return i;
        }
        return -1;
    }

    // Sends the request through the updater's transport and returns what came
    // back within the time, with the number of chunks it came in.
    Bytes Exchange(CMMidiCtrl& ctrl, const Bytes& request, std::size_t nExpected, int& nChunks)
    {
        const int nBefore = m_commands.Count(CMMidiInDrv::kDataArrivedCommand);
        ctrl.SendSysEx(request);
        Bytes aReceived;
        // A chunk's bytes are readable a moment before its notice is posted.
        const auto arrived = [&] { return m_commands.Count(CMMidiInDrv::kDataArrivedCommand) - nBefore; };
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while ((aReceived.size() < nExpected || arrived() == 0) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            m_loop.RunPending();
            for (int nByte = ctrl.ReadByte(); nByte >= 0; nByte = ctrl.ReadByte())
                aReceived.push_back(static_cast<std::uint8_t>(nByte));
        }
        std::this_thread::sleep_for(20ms);
        m_loop.RunPending();
        nChunks = arrived();
        return aReceived;
    }

    // The module behind the port writes each 0x8000-byte read (about 37 KB of
    // SysEx) unpaced: it must arrive whole, and in one chunk.
    void ExpectLargestRepliesWhole(const std::function<bool(const std::string&)>& isModulePort)
    {
        const auto pBackend = CreateSystemBackend();
        const int nIn = IndexOf(*pBackend, true, isModulePort);
        const int nOut = IndexOf(*pBackend, false, isModulePort);
        ASSERT_GE(nIn, 0);
        ASSERT_GE(nOut, 0);
        CMMidiCtrl ctrl(m_loop, *pBackend);
        ASSERT_EQ(ctrl.SetInPort(nIn), 0);
        ASSERT_EQ(ctrl.SetOutPort(nOut), 0);

        int nChunks = 0;
        const Bytes modeOn = BuildUpdateModeOn(SEmulatorConfig{}.strKeyword);
        EXPECT_EQ(Exchange(ctrl, modeOn, Expected(modeOn).size(), nChunks), Expected(modeOn));
        for (const std::uint32_t nAddress : {0x000000u, 0x0B8000u, 0x7F8000u}) {
            SCOPED_TRACE(nAddress);
            const Bytes upload = BuildUploadRequest(0x8000, CFlashMemory::kReadBase + nAddress);
            const Bytes expected = Expected(upload);
            ASSERT_GT(expected.size(), 37'000u);
            const Bytes received = Exchange(ctrl, upload, expected.size(), nChunks);
            EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes arrived";
            EXPECT_EQ(nChunks, 1) << "the sequencer's pieces are joined up to F7";
        }
    }

    // What the module answers to the request.
    Bytes Expected(const Bytes& request)
    {
        m_replies.m_aSent.clear();
        m_module.OnMessage(request);
        return m_replies.m_aSent.empty() ? Bytes{} : m_replies.m_aSent.front();
    }

    CSimLoop m_loop;
    CCommandCounter m_commands;
    CRecordingLink m_replies;
    CModuleEmulator m_module;
};

TEST_F(AlsaLargestReply, WrittenUnpacedOnAVirMidiDeviceItArrivesWhole)
{
    const std::vector<SVirMidiPort> aCards = VirMidiCards();
    if (aCards.empty())
        GTEST_SKIP() << "no VirMIDI card";
    auto pEmulator = StartEmulator({"--rawmidi", aCards[0].strRawDevice, "--pace", "0"});
    ExpectLargestRepliesWhole(
        [&](const std::string& strName) { return strName.starts_with(aCards[0].strClientName + ":"); });
    StopEmulator(pEmulator);
}

TEST_F(AlsaLargestReply, PacedThroughAUsbMidiInterfaceItArrivesWhole)
{
    const std::optional<SUsbGadget> gadget = UsbGadget();
    if (!gadget)
        GTEST_SKIP() << "no USB MIDI gadget";
    // Between the USB driver and the sequencer the kernel keeps a raw buffer
    // of 4096 bytes, which a kernel worker drains; unpaced at full USB speed,
    // under software emulation, it overruns before any reader could help
    // (counted as Overruns in /proc/asound/cardN/midi0). A module behind a
    // 31.25 kbaud cable delivers far slower than this pacing.
    auto pEmulator = StartEmulator({"--rawmidi", gadget->strRawMidi, "--pace", "256:2"});
    ExpectLargestRepliesWhole([&](const std::string& strName) { return strName.ends_with(" " + gadget->strSeqPort); });
    StopEmulator(pEmulator);
}

}  // namespace
