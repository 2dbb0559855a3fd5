/*
 * Selects, closes and reopens the MIDI ports through one input and one output driver. Choosing a
 * port replaces its driver, while closing and reopening keep the driver objects and reuse the
 * stored indexes. Received bytes are fetched singly from the input driver's queue.
 */
#include "midi/midi_ctrl.h"

#include "midi/midi_in_drv.h"
#include "midi/midi_out_drv.h"
#include "platform/loop.h"

namespace {
constexpr int kPortPauseMs = 100;
}  // namespace

CMMidiCtrl::CMMidiCtrl(CLoop& loop, CMidiPortBackend& backend) : m_loop(loop), m_backend(backend) {}

CMMidiCtrl::~CMMidiCtrl()
{
    m_pOutDrv.reset();
    m_pInDrv.reset();
}

std::uint8_t CMMidiCtrl::SetInPort(int nIndex)
{
    m_nInPort = nIndex;
    // The old driver goes first: the new one resets the class-wide receive state.
    m_pInDrv.reset();
    m_pInDrv = std::make_unique<CMMidiInDrv>(m_loop, m_backend);
    m_bInOpenFailed = m_pInDrv->Open(nIndex) ? 0 : 1;
    m_bInPortInUse = m_bInOpenFailed && m_backend.LastOpenFailedInUse() ? 1 : 0;
    return m_bInOpenFailed;
}

std::uint8_t CMMidiCtrl::SetOutPort(int nIndex)
{
    m_nOutPort = nIndex;
    // Destroying the old driver clears the class-wide open flag; done after the new Open, that
    // would make every send drop.
    m_pOutDrv.reset();
    m_pOutDrv = std::make_unique<CMMidiOutDrv>(m_backend);
    m_bOutOpenFailed = m_pOutDrv->Open(nIndex) ? 0 : 1;
    m_bOutPortInUse = m_bOutOpenFailed && m_backend.LastOpenFailedInUse() ? 1 : 0;
    return m_bOutOpenFailed;
}

void CMMidiCtrl::ClosePorts()
{
    if (m_pInDrv) {
        m_pInDrv->Close();
        m_loop.Pause(kPortPauseMs);
    }
    if (m_pOutDrv) {
        m_pOutDrv->Close();
        m_loop.Pause(kPortPauseMs);
    }
}

void CMMidiCtrl::ReopenPorts()
{
    if (m_pInDrv) {
        m_bInOpenFailed = m_pInDrv->Open(m_nInPort) ? 0 : 1;
        m_bInPortInUse = m_bInOpenFailed && m_backend.LastOpenFailedInUse() ? 1 : 0;
        m_loop.Pause(kPortPauseMs);
    }
    if (m_pOutDrv) {
        m_bOutOpenFailed = m_pOutDrv->Open(m_nOutPort) ? 0 : 1;
        m_bOutPortInUse = m_bOutOpenFailed && m_backend.LastOpenFailedInUse() ? 1 : 0;
        m_loop.Pause(kPortPauseMs);
    }
}

int CMMidiCtrl::SendSysEx(std::span<const std::uint8_t> message)
{
    if (m_pOutDrv)
        m_pOutDrv->Send(message);
    return 0;
}

int CMMidiCtrl::ReadByte()
{
    int nByte = 0;
    // Queued bytes come out as 0 to 255, so -1 can only mean no driver or an empty queue.
    if (!m_pInDrv || !m_pInDrv->PopByte(nByte))
        return -1;
    return nByte;
}

void CMMidiCtrl::SetSuspend(bool bSuspend)
{
    // Both flags are class-wide, but constructing a driver clears its own, so choosing a port ends
    // the suspension for that direction.
    CMMidiInDrv::SetPause(bSuspend);
    CMMidiOutDrv::SetMute(bSuspend);
}
