#pragma once

#include "midi/port_backend.h"

#include <memory>
#include <mutex>
#include <span>
#include <string>

class CVirtualPort;

// The receiving end of an open virtual input connection, shared by the
// connection and the port that delivers to it.
class CVirtualInputSink {
public:
    explicit CVirtualInputSink(CMidiPortBackend::SysExCallback onSysEx);

    // Passes the data on unless the connection stopped or closed.
    void Deliver(std::span<const std::uint8_t> data);
    void Stop();
    // After this returns no delivery runs.
    void Close();

private:
    std::mutex m_mutex;
    bool m_bOpen = true;
    bool m_bStopped = false;
    CMidiPortBackend::SysExCallback m_onSysEx;
};

// An open input connection on a virtual port.
class CVirtualInput final : public CMidiInputConnection {
public:
    CVirtualInput(std::shared_ptr<CVirtualPort> pPort, CMidiPortBackend::SysExCallback onSysEx,
                  CMidiPortBackend::ConfirmCallback onConfirm);
    ~CVirtualInput() override;

    bool Stop() override;
    std::string PortName() const override;

private:
    std::shared_ptr<CVirtualPort> m_pPort;
    std::shared_ptr<CVirtualInputSink> m_pSink;
    CMidiPortBackend::ConfirmCallback m_onConfirm;
};
