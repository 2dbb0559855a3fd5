#pragma once

#include "midi/backends/rtmidi/rtmidi_error_flag.h"
#include "midi/port_backend.h"

#include <rtmidi/RtMidi.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The system's MIDI ports through RtMidi, with the API chosen by the caller.
// Without a MIDI service the backend lists no ports and every open fails.
//
// The program's own ports are left out of the lists: on the ALSA sequencer
// the port behind each open connection is listed like any device's.
class CRtMidiBackend final : public CMidiPortBackend {
public:
    explicit CRtMidiBackend(RtMidi::Api eApi);
    CRtMidiBackend(const CRtMidiBackend&) = delete;
    CRtMidiBackend& operator=(const CRtMidiBackend&) = delete;
    ~CRtMidiBackend() override;

    // False when the system has no MIDI service.
    bool IsAvailable() const { return m_pInputs && m_pOutputs; }

    int InputCount() const override;
    int OutputCount() const override;
    std::optional<std::string> InputName(int nIndex) const override;
    std::optional<std::string> OutputName(int nIndex) const override;
    std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback onSysEx) override;
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int nIndex) override;

private:
    // RtMidi's index and the name of each listed port.
    using PortList = std::vector<std::pair<unsigned int, std::string>>;

    PortList ListInputs() const;
    PortList ListOutputs() const;
    // The listed port at that index, or nothing when it names no port.
    static std::optional<PortList::value_type> At(const PortList& ports, int nIndex);

    const RtMidi::Api m_eApi;
    // Enumeration reports nothing worth acting on; its errors only stay quiet.
    CRtMidiErrorFlag m_enumErrors;
    // Enumeration only; RtMidi objects are not safe to share between threads.
    mutable std::mutex m_mutex;
    std::unique_ptr<RtMidiIn> m_pInputs;
    std::unique_ptr<RtMidiOut> m_pOutputs;
};
