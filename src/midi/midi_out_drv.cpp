#include "midi/midi_out_drv.h"

#include <utility>

namespace {
constexpr int kResultOk = 0;
constexpr int kResultFailed = 1;
constexpr int kMapper = -1;
}  // namespace

bool CMMidiOutDrv::s_bMuted = false;
bool CMMidiOutDrv::s_bOpened = false;

CMMidiOutDrv::CMMidiOutDrv(CMidiPortBackend& backend) : m_backend(backend)
{
    s_bMuted = false;
    s_bOpened = false;
}

CMMidiOutDrv::~CMMidiOutDrv()
{
    Close();
}

bool CMMidiOutDrv::Open(int nIndex)
{
    s_bOpened = false;

    std::unique_ptr<CMidiOutputConnection> pConnection = m_backend.OpenOutput(nIndex);
    if (!pConnection && nIndex == kMapper) {
        nIndex = 0;
        pConnection = m_backend.OpenOutput(nIndex);
    }
    m_nResult = pConnection ? kResultOk : kResultFailed;
    if (!pConnection)
        return false;

    m_pConnection = std::move(pConnection);
    m_nDevice = nIndex;
    m_strPortName = m_pConnection->PortName();
    s_bOpened = true;
    return true;
}

void CMMidiOutDrv::Close()
{
    m_pConnection.reset();
    m_strPortName.clear();
    s_bOpened = false;
}

void CMMidiOutDrv::Send(std::span<const std::uint8_t> message)
{
    if (s_bMuted || !s_bOpened)
        return;
    // No caller sends more; such a message is dropped and leaves the port's
    // state alone.
    if (message.size() > kBufferSize)
        return;
    // The connection copies or finishes the message before it returns, so a
    // message still going out is never overwritten by the next one.
    if (m_nResult == kResultOk)
        m_nResult = m_pConnection->Send(message) ? kResultOk : kResultFailed;
}

void CMMidiOutDrv::SetMute(bool bMuted)
{
    s_bMuted = bMuted;
}
