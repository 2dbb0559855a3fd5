#pragma once

#include "midi/port_backend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Sends SysEx messages on one MIDI output port, one at a time, in the order
// of the calls. Nothing is reported to the caller: a message is dropped when
// the port is not open, while muted, or once a send on the open port failed
// (until the next Open). Used on the user-interface thread only.
class CMMidiOutDrv {
public:
    // Longest message the driver sends; longer ones are dropped.
    static constexpr std::size_t kBufferSize = 4096;

    explicit CMMidiOutDrv(CMidiPortBackend& backend);
    CMMidiOutDrv(const CMMidiOutDrv&) = delete;
    CMMidiOutDrv& operator=(const CMMidiOutDrv&) = delete;
    virtual ~CMMidiOutDrv();

    // Opens the port with that index; -1 is the system's mapper, with port 0
    // as its fallback. Expects the driver to be closed.
    bool Open(int nIndex);
    void Close();
    void Send(std::span<const std::uint8_t> message);

    // While muted, every message is dropped.
    static void SetMute(bool bMuted);

    int Device() const { return m_nDevice; }
    const std::string& PortName() const { return m_strPortName; }

private:
    CMidiPortBackend& m_backend;
    int m_nDevice = 0;
    std::string m_strPortName;
    std::unique_ptr<CMidiOutputConnection> m_pConnection;
    // Nonzero once the open or a send failed: later sends are not handed over.
    int m_nResult = 0;

    static bool s_bMuted;
    static bool s_bOpened;
};
