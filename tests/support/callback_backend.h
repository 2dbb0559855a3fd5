#pragma once

// One input port whose callback the caller invokes from a thread of its own,
// as a system's MIDI thread would.

#include "midi/port_backend.h"

#include <memory>
#include <optional>
#include <string>

class CCallbackBackend final : public CMidiPortBackend {
public:
    class CInput final : public CMidiInputConnection {
    public:
        bool Stop() override { return true; }
        std::string PortName() const override { return "Callback"; }
    };

    int InputCount() const override { return 1; }
    int OutputCount() const override { return 0; }
    std::optional<std::string> InputName(int nIndex) const override
    {
        return nIndex == 0 ? std::optional<std::string>("Callback") : std::nullopt;
    }
    std::optional<std::string> OutputName(int) const override { return std::nullopt; }
    std::unique_ptr<CMidiInputConnection> OpenInput(int, SysExCallback onSysEx) override
    {
        m_onSysEx = std::move(onSysEx);
        return std::make_unique<CInput>();
    }
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int) override { return nullptr; }

    SysExCallback m_onSysEx;
};
