#pragma once

#include "midi/port_backend.h"

#include <memory>
#include <optional>
#include <string>

// The browser's MIDI ports through Web MIDI. Inputs and outputs are listed
// apart, under the names the browser gives them (on Windows the system's
// port names, on Linux the sequencer's port names).
class CWebMidiBackend final : public CMidiPortBackend {
public:
    int InputCount() const override;
    int OutputCount() const override;
    std::optional<std::string> InputName(int nIndex) const override;
    std::optional<std::string> OutputName(int nIndex) const override;
    std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback onSysEx) override;
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int nIndex) override;
};
