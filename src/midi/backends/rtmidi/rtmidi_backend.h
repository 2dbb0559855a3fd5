#pragma once

#include "midi/backends/rtmidi/rtmidi_error_flag.h"
#include "midi/backends/rtmidi/rtmidi_ports.h"
#include "midi/port_backend.h"

#include <rtmidi/RtMidi.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The system's MIDI ports through RtMidi, with the API chosen by the caller
// (CoreMIDI on macOS). Each open port is an RtMidi object of its own, which on
// the ALSA sequencer is a client that comes and goes with it: Linux uses the
// ALSA backend instead.
// Without a MIDI service the backend lists no ports and every open fails; it
// looks for the service again at each listing, as the first USB MIDI device
// of a machine without a sound card brings the ALSA sequencer along.
//
// The program's own ports are left out of the lists: on the ALSA sequencer
// the port behind each open connection is listed like any device's.
class CRtMidiBackend final : public CMidiPortBackend {
public:
    explicit CRtMidiBackend(RtMidi::Api eApi);
    CRtMidiBackend(const CRtMidiBackend&) = delete;
    CRtMidiBackend& operator=(const CRtMidiBackend&) = delete;
    ~CRtMidiBackend() override;

    // False while the system has no MIDI service.
    bool IsAvailable() const;

    int InputCount() const override;
    int OutputCount() const override;
    std::optional<std::string> InputName(int nIndex) const override;
    std::optional<std::string> OutputName(int nIndex) const override;
    // The connection finds the chosen port by name in a list of its own, so a
    // change of the lists meanwhile cannot make it open another port.
    std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback onSysEx) override;
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int nIndex) override;

private:
    RtMidiPortList ListInputs() const;
    RtMidiPortList ListOutputs() const;
    // Creates the enumeration objects unless they exist; expects m_mutex held.
    void Connect() const;

    const RtMidi::Api m_eApi;
    // Enumeration reports nothing worth acting on; its errors only stay quiet.
    mutable CRtMidiErrorFlag m_enumErrors;
    // Enumeration only; RtMidi objects are not safe to share between threads.
    // Created by the first listing that finds the MIDI service.
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<RtMidiIn> m_pInputs;
    mutable std::unique_ptr<RtMidiOut> m_pOutputs;
};
