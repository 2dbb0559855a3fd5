/*
 * Checks how RtMidi's raw port names become the program's own list and how a port chosen there is
 * found again. A raw list goes through ListRtMidiPorts, RtMidiPortAt turns an index in the result
 * into an identity, and FindRtMidiPort looks that identity up in a later list and gives RtMidi's
 * raw index. Each test runs a table of cases on plain strings, so no MIDI device is needed.
 */
#include "midi/backends/rtmidi/rtmidi_ports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(RtMidiPortsTest, OnlyWinMmNamesLoseTheirOwnIndexNumber)
{
    struct SCase {
        RtMidi::Api eApi;
        const char* pszRaw;
        unsigned int nRawIndex;
        const char* pszListed;
    };
    // A number goes only if it equals the raw index, follows a space and ends the name, and it
    // goes once: "Port 3 3" at index 3 becomes "Port 3".
    const SCase aCases[] = {
        {RtMidi::WINDOWS_MM, "USB MIDI Interface 0", 0, "USB MIDI Interface"},
        {RtMidi::WINDOWS_MM, "USB MIDI Interface 1", 1, "USB MIDI Interface"},
        {RtMidi::WINDOWS_MM, "ZVK700 12", 12, "ZVK700"},
        // Another index's number, or digits that only end like it, are the name's own.
        {RtMidi::WINDOWS_MM, "ZVK700 2", 12, "ZVK700 2"},
        {RtMidi::WINDOWS_MM, "MIDI 12", 2, "MIDI 12"},
        {RtMidi::WINDOWS_MM, "MIDI12", 12, "MIDI12"},
        {RtMidi::WINDOWS_MM, "Port 3 3", 3, "Port 3"},
        // RtMidi built to keep names as they are.
        {RtMidi::WINDOWS_MM, "USB MIDI Interface", 0, "USB MIDI Interface"},
        {RtMidi::LINUX_ALSA, "ZVK700:ZVK700 MIDI 1 24:0", 1, "ZVK700:ZVK700 MIDI 1 24:0"},
        {RtMidi::LINUX_ALSA, "Synth 1", 1, "Synth 1"},
        {RtMidi::MACOSX_CORE, "Synth 1", 1, "Synth 1"},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszRaw);
        EXPECT_EQ(ListedPortName(c.eApi, c.pszRaw, c.nRawIndex), c.pszListed);
    }
}

TEST(RtMidiPortsTest, ListsLeaveOutOwnAndUnnamedPortsAndKeepRtMidisIndexes)
{
    struct SCase {
        RtMidi::Api eApi;
        Names astrRaw;
        // Pairs of raw index and listed name. Where ports are left out, the raw index runs ahead
        // of the position, so index 3 can belong to the second entry.
        RtMidiPortList expected;
    };
    // In the WinMM case " 1" at index 1 has no name left once its number is gone, so it is
    // dropped, while "Synth 3" keeps index 3.
    const SCase aCases[] = {
        {RtMidi::LINUX_ALSA,
         {"Midi Through:Midi Through Port-0 14:0", "ZVK700 updater:ZVK700 updater 130:0", "",
          "ZVK700:ZVK700 MIDI 1 24:0"},
         {{0, "Midi Through:Midi Through Port-0 14:0"}, {3, "ZVK700:ZVK700 MIDI 1 24:0"}}},
        // Identical interfaces share one name once the numbers are gone.
        {RtMidi::WINDOWS_MM,
         {"USB MIDI Interface 0", " 1", "USB MIDI Interface 2", "Synth 3"},
         {{0, "USB MIDI Interface"}, {2, "USB MIDI Interface"}, {3, "Synth"}}},
        {RtMidi::WINDOWS_MM, {}, {}},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.astrRaw.size());
        EXPECT_EQ(ListRtMidiPorts(c.eApi, c.astrRaw), c.expected);
    }
}

// The backend picks a port by index in its list; the connection's own list,
// taken a moment later, may have changed meanwhile.
TEST(RtMidiPortsTest, APortChosenInOneListIsFoundInALaterOneWhereverItMoved)
{
    struct SCase {
        const char* pszWhat;
        RtMidi::Api eApi;
        Names astrChosenFrom;
        int nIndex;
        Names astrOpenedFrom;
        // Raw index in astrOpenedFrom, counting the ports that the list leaves out; empty if the
        // chosen port is not there.
        std::optional<unsigned int> nRawIndex;
    };
    // Equal names are told apart by their occurrence: in "second of a name moved", index 2 is the
    // second "USB", which the later list has at raw index 1. If just one "USB" is left, nothing is
    // found rather than the first one.
    const SCase aCases[] = {
        {"unchanged", RtMidi::LINUX_ALSA, {"A:a 20:0", "B:b 24:0"}, 1, {"A:a 20:0", "B:b 24:0"}, 1},
        {"one before it gone", RtMidi::LINUX_ALSA, {"A:a 20:0", "B:b 24:0"}, 1, {"B:b 24:0"}, 0},
        {"own port now before it",
         RtMidi::LINUX_ALSA,
         {"A:a 20:0", "B:b 24:0"},
         0,
         {"ZVK700 updater:ZVK700 updater 130:0", "A:a 20:0", "B:b 24:0"},
         1},
        {"gone", RtMidi::LINUX_ALSA, {"A:a 20:0", "B:b 24:0"}, 1, {"A:a 20:0"}, std::nullopt},
        {"own port where it was",
         RtMidi::LINUX_ALSA,
         {"A:a 20:0", "B:b 24:0"},
         1,
         {"A:a 20:0", "ZVK700 updater:ZVK700 updater 130:0"},
         std::nullopt},
        {"second of a name", RtMidi::WINDOWS_MM, {"USB 0", "Synth 1", "USB 2"}, 2, {"USB 0", "Synth 1", "USB 2"}, 2},
        {"second of a name moved",
         RtMidi::WINDOWS_MM,
         {"USB 0", "Synth 1", "USB 2"},
         2,
         {"USB 0", "USB 1", "Synth 2"},
         1},
        {"second of a name gone", RtMidi::WINDOWS_MM, {"USB 0", "USB 1"}, 1, {"USB 0"}, std::nullopt},
        {"no index", RtMidi::LINUX_ALSA, {"A:a 20:0"}, -1, {"A:a 20:0"}, std::nullopt},
        {"beyond the list", RtMidi::LINUX_ALSA, {"A:a 20:0"}, 1, {"A:a 20:0"}, std::nullopt},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        const std::optional<SRtMidiPortId> id = RtMidiPortAt(ListRtMidiPorts(c.eApi, c.astrChosenFrom), c.nIndex);
        const RtMidiPortList later = ListRtMidiPorts(c.eApi, c.astrOpenedFrom);
        // An index outside the first list, such as -1, gives no id to dereference, so the result
        // is empty without a search.
        EXPECT_EQ(id ? FindRtMidiPort(later, *id) : std::nullopt, c.nRawIndex);
    }
}

}  // namespace
