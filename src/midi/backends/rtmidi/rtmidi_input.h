#pragma once

#include "midi/backends/rtmidi/rtmidi_error_flag.h"
#include "midi/backends/rtmidi/rtmidi_ports.h"
#include "midi/port_backend.h"

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// An open RtMidi input port. RtMidi calls back on its own thread; closing the
// port stops that thread, so no callback runs once the destructor returned.
class CRtMidiInput final : public CMidiInputConnection {
public:
    // Opens the listed port with that id as this object's own RtMidi object
    // lists it now; nothing when no such port is listed or it cannot be opened.
    static std::unique_ptr<CRtMidiInput> Open(RtMidi::Api eApi, const SRtMidiPortId& id,
                                              CMidiPortBackend::SysExCallback onSysEx);
    ~CRtMidiInput() override;

    bool Stop() override;
    std::string PortName() const override { return m_strPortName; }

private:
    explicit CRtMidiInput(CMidiPortBackend::SysExCallback onSysEx);

    static void OnMessage(double dTimeStamp, std::vector<unsigned char>* pMessage, void* pSelf);

    CMidiPortBackend::SysExCallback m_onSysEx;
    std::atomic<bool> m_bStopped{false};
    std::string m_strPortName;
    CRtMidiErrorFlag m_errors;
    std::unique_ptr<RtMidiIn> m_pMidiIn;
};
