/*
 * Turns RtMidi's raw port names into a list, and a position in it into an id that can be looked up
 * later. RtMidiPortAt makes the id from one list; FindRtMidiPort resolves it against another,
 * perhaps newer, list to RtMidi's own index.
 */
#include "midi/backends/rtmidi/rtmidi_ports.h"

#include "midi/backends/client_name.h"

#include <utility>

namespace {

// On the ALSA sequencer the port behind each of the program's connections is
// listed like any device's.
bool IsOwnPort(const std::string& strName)
{
    // The colon keeps a client whose name merely begins with kClientName from counting as the
    // program's own.
    return strName.starts_with(std::string(kClientName) + ":");
}

}  // namespace

std::string ListedPortName(RtMidi::Api eApi, std::string strName, unsigned int nRawIndex)
{
    if (eApi != RtMidi::WINDOWS_MM)
        return strName;
    const std::string strSuffix = " " + std::to_string(nRawIndex);
    // The space is part of the match: at index 2, "Synth 2" becomes "Synth", while "Synth 12"
    // stays whole.
    if (strName.ends_with(strSuffix))
        strName.resize(strName.size() - strSuffix.size());
    return strName;
}

RtMidiPortList ListRtMidiPorts(RtMidi::Api eApi, std::span<const std::string> astrRawNames)
{
    RtMidiPortList ports;
    // Skipped ports still use up an index: with an own port at 0 and "Synth" at 1, "Synth" is
    // listed first with nRawIndex 1.
    for (unsigned int i = 0; i < astrRawNames.size(); ++i) {
        if (IsOwnPort(astrRawNames[i]))
            continue;
        std::string strName = ListedPortName(eApi, astrRawNames[i], i);
        if (!strName.empty())
            ports.push_back({i, std::move(strName)});
    }
    return ports;
}

RtMidiPortList ListRtMidiPorts(RtMidi::Api eApi, RtMidi& midi)
{
    std::vector<std::string> astrRawNames;
    try {
        const unsigned int nCount = midi.getPortCount();
        for (unsigned int i = 0; i < nCount; ++i)
            astrRawNames.push_back(midi.getPortName(i));
    } catch (...) {
        // A failure partway also drops the names already read, so no half-read list gets out.
        return {};
    }
    return ListRtMidiPorts(eApi, astrRawNames);
}

std::optional<SRtMidiPortId> RtMidiPortAt(const RtMidiPortList& ports, int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(ports.size()))
        return std::nullopt;
    SRtMidiPortId id{ports[nIndex].strName};
    for (int i = 0; i < nIndex; ++i) {
        if (ports[i].strName == id.strName)
            ++id.nOccurrence;
    }
    return id;
}

std::optional<unsigned int> FindRtMidiPort(const RtMidiPortList& ports, const SRtMidiPortId& id)
{
    int nSeen = 0;
    for (const SRtMidiPort& port : ports) {
        // nSeen grows on a name match only: for A with occurrence 1 in A, B, A, the first A raises
        // it to 1 and the last one matches.
        if (port.strName == id.strName && nSeen++ == id.nOccurrence)
            return port.nRawIndex;
    }
    return std::nullopt;
}
