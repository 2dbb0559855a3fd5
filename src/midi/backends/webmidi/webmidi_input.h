#pragma once

#include "midi/port_backend.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// An open Web MIDI input port. The browser hands each message over whole, on
// the page's thread; only system exclusive messages are passed on.
class CWebMidiInput final : public CMidiInputConnection {
public:
    // Nothing when no port is listed at that index.
    static std::unique_ptr<CWebMidiInput> Open(int nIndex, CMidiPortBackend::SysExCallback onSysEx);
    CWebMidiInput(const CWebMidiInput&) = delete;
    CWebMidiInput& operator=(const CWebMidiInput&) = delete;
    ~CWebMidiInput() override;

    bool Stop() override;
    std::string PortName() const override { return m_strPortName; }

    // A message from the browser.
    void OnMessage(std::span<const std::uint8_t> message);

private:
    explicit CWebMidiInput(CMidiPortBackend::SysExCallback onSysEx);

    CMidiPortBackend::SysExCallback m_onSysEx;
    bool m_bStopped = false;
    std::string m_strPortName;
};
