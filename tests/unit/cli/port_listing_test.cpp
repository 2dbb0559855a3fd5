// What zvk-update --list prints about the pairs it would try.

#include "frontends/cli/port_listing.h"
#include "memory_stream.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

// The expected text puts the pair with equal names first, although its input has the higher number
// (2 against 1); the pair that differs only in IN/OUT follows. Ports left without a partner are
// listed last.
TEST(PortListing, ThePairsComeInTheOrderTheyAreTriedWithTheirRulesAndTheProgramsSendingIntoThem)
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    // A port with one direction switched off appears in one list only. Inputs and outputs are
    // numbered separately, in the order plugged, which is why ZVK700 MIDI 1 is input 2 but output
    // 0.
    backend.Plug("Keyboard", {.bOutput = false});
    backend.Plug("USB MIDI Interface MIDI IN", {.bOutput = false});
    backend.Plug("ZVK700 MIDI 1").SetWriters({"Midi Through", "DAW"});
    backend.Plug("USB MIDI Interface MIDI OUT", {.bInput = false});
    backend.Plug("Synth Jack 7", {.bInput = false});
    CMemoryStream out;

    PrintPorts(backend, {}, out.File());

    EXPECT_EQ(out.Text(), "MIDI inputs:\n"
                          "  0: Keyboard\n"
                          "  1: USB MIDI Interface MIDI IN\n"
                          "  2: ZVK700 MIDI 1\n"
                          "MIDI outputs:\n"
                          "  0: ZVK700 MIDI 1\n"
                          "  1: USB MIDI Interface MIDI OUT\n"
                          "  2: Synth Jack 7\n"
                          "Pairs, in the order they are tried:\n"
                          "  ZVK700 MIDI 1 (input 2, output 0: same name)\n"
                          "    Midi Through is sending to it.\n"
                          "    DAW is sending to it.\n"
                          "  USB MIDI Interface MIDI IN -> USB MIDI Interface MIDI OUT (input 1, output 1: same name but IN/OUT)\n"
                          "Ports no name pairs, paired by the module's answer (each output is asked\n"
                          "while every input listens):\n"
                          "  input 0: Keyboard\n"
                          "  output 2: Synth Jack 7\n");

    // Chosen by hand, the two ports are the one pair.
    CMemoryStream chosen;
    // The choice ignores case and accepts part of a name: "keyboard" finds Keyboard and "jack"
    // finds Synth Jack 7.
    PrintPorts(backend, {.strIn = "keyboard", .strOut = "jack"}, chosen.File());
    // Matching the end of the text also proves that no list of unpaired ports follows.
    EXPECT_TRUE(chosen.Text().ends_with("Pairs, in the order they are tried:\n"
                                        "  Keyboard -> Synth Jack 7 (input 0, output 2: chosen)\n"))
        << chosen.Text();
}
