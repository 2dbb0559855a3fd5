#pragma once

#include <rtmidi/RtMidi.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

// A port as the backend lists it: RtMidi's index of the moment and the name
// shown for it.
struct SRtMidiPort {
    unsigned int nRawIndex;
    std::string strName;
    bool operator==(const SRtMidiPort&) const = default;
};

using RtMidiPortList = std::vector<SRtMidiPort>;

// A listed port by what stays put while other ports come and go: its name,
// and which of the ports of that name it is (identical interfaces share one
// name once WinMM's numbers are gone).
struct SRtMidiPortId {
    std::string strName;
    int nOccurrence = 0;
    bool operator==(const SRtMidiPortId&) const = default;
};

// The name under which RtMidi's port is listed. RtMidi's WinMM backend appends
// " <index>" to every name, so an interface's input and output (at different
// indexes) would never share a name, and names would change whenever indexes
// shift: that number is taken off again.
std::string ListedPortName(RtMidi::Api eApi, std::string strName, unsigned int nRawIndex);

// The listed ports among RtMidi's names in its order: the program's own ports
// and unnamed ones are left out, names as ListedPortName gives them.
RtMidiPortList ListRtMidiPorts(RtMidi::Api eApi, std::span<const std::string> astrRawNames);
// The same for the ports that RtMidi's object sees now; none when it fails.
RtMidiPortList ListRtMidiPorts(RtMidi::Api eApi, RtMidi& midi);

// The port listed at that index; nothing when the index names no port.
std::optional<SRtMidiPortId> RtMidiPortAt(const RtMidiPortList& ports, int nIndex);
// RtMidi's index of that port in the list; nothing when it is not listed.
std::optional<unsigned int> FindRtMidiPort(const RtMidiPortList& ports, const SRtMidiPortId& id);
