#pragma once

#include "midi/backends/rtmidi/rtmidi_error_flag.h"
#include "midi/port_backend.h"

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <memory>
#include <vector>

// An open RtMidi input port. RtMidi calls back on its own thread; closing the
// port stops that thread, so no callback runs once the destructor returned.
class CRtMidiInput final : public CMidiInputConnection {
public:
    // Nothing when the port cannot be opened.
    static std::unique_ptr<CRtMidiInput> Open(RtMidi::Api eApi, unsigned int nPort,
                                              CMidiPortBackend::SysExCallback onSysEx);
    ~CRtMidiInput() override;

    bool Stop() override;

private:
    explicit CRtMidiInput(CMidiPortBackend::SysExCallback onSysEx);

    static void OnMessage(double dTimeStamp, std::vector<unsigned char>* pMessage, void* pSelf);

    CMidiPortBackend::SysExCallback m_onSysEx;
    std::atomic<bool> m_bStopped{false};
    CRtMidiErrorFlag m_errors;
    std::unique_ptr<RtMidiIn> m_pMidiIn;
};
