#pragma once

#include "midi/backends/winmm/winmm_api.h"
#include "midi/backends/winmm/winmm_options.h"
#include "midi/port_backend.h"

#include <memory>
#include <optional>
#include <string>

// The system's MIDI ports through WinMM, listed by index as midiInGetNumDevs
// and midiOutGetNumDevs count them and named by their szPname. Output index
// -1 is the MIDI mapper.
class CWinMMBackend final : public CMidiPortBackend {
public:
    // Over the system's own WinMM.
    CWinMMBackend();
    explicit CWinMMBackend(std::shared_ptr<CWinMMApi> pApi, SWinMMOptions options = {});

    int InputCount() const override;
    int OutputCount() const override;
    // Nothing also for a port whose capabilities the system does not give.
    std::optional<std::string> InputName(int nIndex) const override;
    std::optional<std::string> OutputName(int nIndex) const override;
    std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback onSysEx) override;
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int nIndex) override;
    // The system's MIM_OPEN and MIM_CLOSE are the confirmations.
    std::unique_ptr<CMidiInputConnection> OpenConfirmedInput(int nIndex, SysExCallback onSysEx,
                                                             ConfirmCallback onConfirm) override;
    bool LastOpenFailedInUse() const override { return m_bLastOpenInUse; }

private:
    const std::shared_ptr<CWinMMApi> m_pApi;
    const SWinMMOptions m_options;
    // Opens run on the user-interface thread only.
    bool m_bLastOpenInUse = false;
};
