// The module's longest reply as the ALSA sequencer delivers a USB MIDI
// interface's SysEx: in pieces of 256 bytes. In-process ports hand messages
// over whole; here the virtual port cuts them as the real stack does.

#include "midi_test_support.h"

#include "emulator/module_emulator.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_ctrl.h"
#include "midi/midi_in_drv.h"
#include "platform/sim_loop.h"
#include "protocol/sysex_assembler.h"
#include "protocol/sysex_codec.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// What the module answers, from an emulator of its own with the same start.
class CReplyRecorder final : public CVirtualDeviceLink {
public:
    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds) override { aReplies.push_back(message); }
    void Unplug() override {}
    std::vector<Bytes> aReplies;
};

TEST(SequencerPieces, TheLargestReplyInPiecesOf256BytesReachesTheReaderAsOneMessage)
{
    CSimLoop loop;
    CCommandCounter commands;
    loop.SetTarget(CLoop::ETarget::Engine, &commands);
    CModuleEmulator module;
    CVirtualMidiBackend backend(loop);
    backend.Plug("ZVK700 MIDI 1", module, {.nChunkSize = 256});
    CMMidiCtrl ctrl(loop, backend);
    ASSERT_EQ(ctrl.SetInPort(0), 0);
    ASSERT_EQ(ctrl.SetOutPort(0), 0);

    CModuleEmulator expectedModule;
    CReplyRecorder expected;
    expectedModule.Attach(expected);
    const Bytes modeOn = BuildUpdateModeOn(SEmulatorConfig{}.strKeyword);
    const Bytes upload = BuildUploadRequest(0x8000, CFlashMemory::kReadBase + 0x0B8000);
    expectedModule.OnMessage(modeOn);
    expectedModule.OnMessage(upload);
    ASSERT_EQ(expected.aReplies.size(), 2u);
    ASSERT_GT(expected.aReplies[1].size(), 37'000u);

    ctrl.SendSysEx(modeOn);
    ctrl.SendSysEx(upload);
    loop.RunFor(50ms);
    // 1 piece for the short reply, 147 for the long one: each is announced.
    EXPECT_EQ(commands.Count(CMMidiInDrv::kDataArrivedCommand), 1 + static_cast<int>((expected.aReplies[1].size() + 255) / 256));

    Bytes abBuffer(64 * 1024);
    CSysExAssembler assembler(abBuffer);
    std::vector<Bytes> aMessages;
    for (const std::uint8_t nByte : ReadAll(ctrl)) {
        if (const auto message = assembler.Push(nByte))
            aMessages.emplace_back(message->begin(), message->end());
    }
    EXPECT_EQ(aMessages, expected.aReplies);
    loop.SetTarget(CLoop::ETarget::Engine, nullptr);
}

}  // namespace
