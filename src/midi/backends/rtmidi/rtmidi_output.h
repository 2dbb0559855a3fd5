#pragma once

#include "midi/backends/rtmidi/rtmidi_error_flag.h"
#include "midi/port_backend.h"

#include <rtmidi/RtMidi.h>

#include <memory>

// An open RtMidi output port. RtMidi's send copies the message or finishes
// writing it before it returns.
class CRtMidiOutput final : public CMidiOutputConnection {
public:
    // Nothing when the port cannot be opened.
    static std::unique_ptr<CRtMidiOutput> Open(RtMidi::Api eApi, unsigned int nPort);
    ~CRtMidiOutput() override;

    bool Send(std::span<const std::uint8_t> message) override;

private:
    CRtMidiOutput() = default;

    CRtMidiErrorFlag m_errors;
    std::unique_ptr<RtMidiOut> m_pMidiOut;
};
