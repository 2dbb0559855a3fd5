/*
 * Passes the port backend's calls on to the WebMidi functions and the Web MIDI connection classes,
 * and keeps no state, so each count and name is read afresh from the browser.
 */
#include "midi/backends/webmidi/webmidi_backend.h"

#include "midi/backends/webmidi/webmidi_access.h"
#include "midi/backends/webmidi/webmidi_input.h"
#include "midi/backends/webmidi/webmidi_output.h"

int CWebMidiBackend::InputCount() const
{
    return WebMidi::PortCount(false);
}

int CWebMidiBackend::OutputCount() const
{
    return WebMidi::PortCount(true);
}

std::optional<std::string> CWebMidiBackend::InputName(int nIndex) const
{
    return WebMidi::PortName(false, nIndex);
}

std::optional<std::string> CWebMidiBackend::OutputName(int nIndex) const
{
    return WebMidi::PortName(true, nIndex);
}

std::unique_ptr<CMidiInputConnection> CWebMidiBackend::OpenInput(int nIndex, SysExCallback onSysEx)
{
    // Null for an index outside the list, negative ones included: Open looks up the port's name
    // first.
    return CWebMidiInput::Open(nIndex, std::move(onSysEx));
}

// The browser has no default output.
std::unique_ptr<CMidiOutputConnection> CWebMidiBackend::OpenOutput(int nIndex)
{
    return nIndex < 0 ? nullptr : CWebMidiOutput::Open(nIndex);
}
