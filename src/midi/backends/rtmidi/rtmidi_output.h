#pragma once

#include "midi/backends/rtmidi/rtmidi_error_flag.h"
#include "midi/backends/rtmidi/rtmidi_ports.h"
#include "midi/port_backend.h"

#include <rtmidi/RtMidi.h>

#include <memory>
#include <string>

// An open RtMidi output port. RtMidi's send copies the message or finishes
// writing it before it returns.
class CRtMidiOutput final : public CMidiOutputConnection {
public:
    // Opens the listed port with that id as this object's own RtMidi object
    // lists it now; nothing when no such port is listed or it cannot be opened.
    static std::unique_ptr<CRtMidiOutput> Open(RtMidi::Api eApi, const SRtMidiPortId& id);
    ~CRtMidiOutput() override;

    bool Send(std::span<const std::uint8_t> message) override;
    std::string PortName() const override { return m_strPortName; }

private:
    CRtMidiOutput() = default;

    std::string m_strPortName;
    CRtMidiErrorFlag m_errors;
    std::unique_ptr<RtMidiOut> m_pMidiOut;
};
