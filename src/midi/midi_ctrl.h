#pragma once

#include "midi/port_backend.h"

#include <cstdint>
#include <memory>
#include <span>

class CLoop;
class CMMidiInDrv;
class CMMidiOutDrv;

// The one entry point of the MIDI transport: the selected ports, their open
// failures, at most one input and one output driver. All operations run on
// the user-interface thread.
class CMMidiCtrl {
public:
    CMMidiCtrl(CLoop& loop, CMidiPortBackend& backend);
    CMMidiCtrl(const CMMidiCtrl&) = delete;
    CMMidiCtrl& operator=(const CMMidiCtrl&) = delete;
    virtual ~CMMidiCtrl();

    std::uint8_t SetInPort(int nIndex);
    std::uint8_t SetOutPort(int nIndex);
    void ClosePorts();
    void ReopenPorts();
    int SendSysEx(std::span<const std::uint8_t> message);
    int ReadByte();
    void SetSuspend(bool bSuspend);

    CMidiPortBackend& Backend() { return m_backend; }

    int m_nInPort = 1;
    int m_nOutPort = 1;
    std::uint8_t m_bInOpenFailed = 0;
    std::uint8_t m_bOutOpenFailed = 0;
    // The port whose open failed is held by another program.
    std::uint8_t m_bInPortInUse = 0;
    std::uint8_t m_bOutPortInUse = 0;

private:
    CLoop& m_loop;
    CMidiPortBackend& m_backend;
    std::unique_ptr<CMMidiOutDrv> m_pOutDrv;
    std::unique_ptr<CMMidiInDrv> m_pInDrv;
};
