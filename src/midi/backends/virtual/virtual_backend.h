#pragma once

#include "midi/backends/virtual/virtual_port.h"
#include "midi/port_backend.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CVirtualDevice;
class CWorkScheduler;

// In-process MIDI ports for tests and the demo. Each plugged name appears as
// an input and an output, as a USB interface does; ports are listed in the
// order they were plugged. Messages travel on the scheduler: in virtual time
// with the simulated loop, in real time with a thread scheduler.
class CVirtualMidiBackend final : public CMidiPortBackend {
public:
    explicit CVirtualMidiBackend(CWorkScheduler& scheduler);
    CVirtualMidiBackend(const CVirtualMidiBackend&) = delete;
    CVirtualMidiBackend& operator=(const CVirtualMidiBackend&) = delete;
    // No device is called after this returns. Devices must outlive the backend.
    ~CVirtualMidiBackend() override;

    // A port pair with a device behind it; the device is attached at once.
    CVirtualPort& Plug(std::string strName, CVirtualDevice& device, SVirtualPortOptions options = {});
    // A port pair with nothing behind it.
    CVirtualPort& Plug(std::string strName, SVirtualPortOptions options = {});
    // The system's default output, opened as index -1 and listed nowhere.
    CVirtualPort& PlugMapper(std::string strName);

    int InputCount() const override;
    int OutputCount() const override;
    std::optional<std::string> InputName(int nIndex) const override;
    std::optional<std::string> OutputName(int nIndex) const override;
    std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback onSysEx) override;
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int nIndex) override;
    std::unique_ptr<CMidiInputConnection> OpenConfirmedInput(int nIndex, SysExCallback onSysEx,
                                                             ConfirmCallback onConfirm) override;

    bool LastOpenFailedInUse() const override { return m_bLastOpenInUse; }
    std::vector<std::string> OutputWriters(int nIndex) const override;

private:
    CVirtualPort& Add(std::shared_ptr<CVirtualPort> pPort);
    std::vector<std::shared_ptr<CVirtualPort>> Inputs() const;
    std::vector<std::shared_ptr<CVirtualPort>> Outputs() const;
    std::shared_ptr<CVirtualPort> Input(int nIndex) const;
    std::shared_ptr<CVirtualPort> Output(int nIndex) const;

    CWorkScheduler& m_scheduler;
    mutable std::mutex m_mutex;
    // Opens run on the user-interface thread only.
    bool m_bLastOpenInUse = false;
    // Every port ever plugged, so that references stay valid; unplugged ones
    // are no longer listed.
    std::vector<std::shared_ptr<CVirtualPort>> m_apPorts;
    std::shared_ptr<CVirtualPort> m_pMapper;
};
