#include "alsa_program_fixture.h"
#include "largest_reply_check.h"

namespace {

using AlsaLargestReply = AlsaProgramTest;

TEST_F(AlsaLargestReply, WrittenUnpacedOnAVirMidiDeviceItArrivesWhole)
{
    const std::vector<SVirMidiPort> aCards = VirMidiCards();
    if (aCards.empty())
        GTEST_SKIP() << "no VirMIDI card";
    auto pEmulator = StartEmulator({"--rawmidi", aCards[0].strRawDevice, "--pace", "0"});
    CLargestReplyCheck().ExpectWhole(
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
    CLargestReplyCheck().ExpectWhole([&](const std::string& strName) { return strName.ends_with(" " + gadget->strSeqPort); });
    StopEmulator(pEmulator);
}

}  // namespace
