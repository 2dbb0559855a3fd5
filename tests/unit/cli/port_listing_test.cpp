// What zvk-update --list prints about the pairs it would try.

#include "frontends/cli/port_listing.h"
#include "memory_stream.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

TEST(PortListing, EachPairNamesTheOtherProgramsSendingIntoItsOutput)
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    backend.Plug("Keyboard", {.bOutput = false});
    backend.Plug("ZVK700 MIDI 1").SetWriters({"Midi Through", "DAW"});
    backend.Plug("Synth");
    CMemoryStream out;

    PrintPorts(backend, out.File());

    EXPECT_EQ(out.Text(), "MIDI inputs:\n"
                          "  0: Keyboard\n"
                          "  1: ZVK700 MIDI 1\n"
                          "  2: Synth\n"
                          "MIDI outputs:\n"
                          "  0: ZVK700 MIDI 1\n"
                          "  1: Synth\n"
                          "Input/output pairs of one name:\n"
                          "  ZVK700 MIDI 1 (input 1, output 0)\n"
                          "    Midi Through is sending to it.\n"
                          "    DAW is sending to it.\n"
                          "  Synth (input 2, output 1)\n");
}
