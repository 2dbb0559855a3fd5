#pragma once

#include "midi/port_backend.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// An open Web MIDI output port. The browser copies each message as it is
// sent and delivers it whole.
class CWebMidiOutput final : public CMidiOutputConnection {
public:
    // Nothing when no port is listed at that index.
    static std::unique_ptr<CWebMidiOutput> Open(int nIndex);
    CWebMidiOutput(const CWebMidiOutput&) = delete;
    CWebMidiOutput& operator=(const CWebMidiOutput&) = delete;
    ~CWebMidiOutput() override;

    bool Send(std::span<const std::uint8_t> message) override;
    std::string PortName() const override { return m_strPortName; }

private:
    CWebMidiOutput() = default;

    std::string m_strPortName;
};
