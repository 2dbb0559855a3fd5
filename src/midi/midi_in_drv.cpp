#include "midi/midi_in_drv.h"

#include "platform/loop.h"

CReceiveQueue CMMidiInDrv::s_queue{CMMidiInDrv::s_nBufferSize};
std::atomic<std::uint32_t> CMMidiInDrv::s_nAwaiting{0};
std::atomic<CMMidiInDrv::ERunState> CMMidiInDrv::s_nRunState{ERunState::Idle};
std::atomic<bool> CMMidiInDrv::s_bPaused{false};
std::recursive_mutex CMMidiInDrv::s_lock;

CMMidiInDrv::CMMidiInDrv(CLoop& loop, CMidiPortBackend& backend) : m_loop(loop), m_backend(backend)
{
    // No callback can run here: the previous driver's connection is gone.
    s_nAwaiting = 0;
    {
        std::lock_guard lock(s_lock);
        s_queue.Reset();
    }
    s_bPaused = false;
    s_nRunState = ERunState::Idle;
}

CMMidiInDrv::~CMMidiInDrv()
{
    // A callback that is running finishes first.
    { std::lock_guard lock(s_lock); }
    Close();
}

bool CMMidiInDrv::Open(int nIndex)
{
    if (!Close())
        return false;

    s_nAwaiting = 1;
    m_pConnection = m_backend.OpenConfirmedInput(
        nIndex, [pLoop = &m_loop](std::span<const std::uint8_t> data) { OnSysEx(*pLoop, data); }, &OnConfirm);
    if (!m_pConnection)
        return false;
    // Without confirmation the connection stays for the next Close.
    if (!WaitForConfirmation())
        return false;

    // The lists may have changed since the index was chosen: the name is the
    // one of the port that did open.
    m_strPortName = m_pConnection->PortName();

    Notice("Open MIDI In Driver : " + m_strPortName);
    s_nRunState = ERunState::Running;
    return true;
}

bool CMMidiInDrv::Close()
{
    if (m_pConnection) {
        // An unplugged port is only closed; stopping it would be pointless.
        if (IsPortListed() && m_pConnection->Stop()) {
            m_loop.Pause(100);
            m_pConnection->Stop();
            m_loop.Pause(100);
            m_pConnection->Stop();
            m_loop.Pause(100);
            s_nRunState = ERunState::Closing;
        }
        s_nAwaiting = 1;
        m_pConnection.reset();
        if (!WaitForConfirmation())
            return false;
    }

    Notice("Close MIDI In Driver : " + m_strPortName);
    m_strPortName.clear();
    s_nRunState = ERunState::Closing;
    return true;
}

bool CMMidiInDrv::PopByte(int& nByte)
{
    std::uint8_t nValue = 0;
    if (!s_queue.Pop(nValue))
        return false;
    nByte = nValue;
    return true;
}

void CMMidiInDrv::SetPause(bool bPaused)
{
    s_bPaused = bPaused;
}

std::uint32_t CMMidiInDrv::QueuedBytes()
{
    return s_queue.Size();
}

CMMidiInDrv::ERunState CMMidiInDrv::RunState()
{
    return s_nRunState;
}

void CMMidiInDrv::OnSysEx(CLoop& loop, std::span<const std::uint8_t> data)
{
    if (s_bPaused)
        return;
    std::lock_guard lock(s_lock);
    for (std::uint8_t nByte : data) {
        if (!s_queue.Push(nByte)) {
            // The queue overran: every unread byte is lost.
            std::lock_guard noticeLock(s_lock);
            Notice("MIDI In Buffer Over Run !");
        }
    }
    if (!data.empty())
        loop.Post(kDataArrivedCommand);
}

void CMMidiInDrv::OnConfirm()
{
    s_nAwaiting = 0;
}

void CMMidiInDrv::Notice(std::string_view)
{
    // The transport's diagnostic hook: deliberately shows, logs and records
    // nothing, as failures of the transport are silent.
}

bool CMMidiInDrv::WaitForConfirmation()
{
    const auto start = m_loop.Now();
    while (s_nAwaiting == 1) {
        m_loop.Pause(1);
        if (m_loop.Now() - start > std::chrono::milliseconds(kConfirmTimeoutMs))
            return false;
    }
    return true;
}

bool CMMidiInDrv::IsPortListed() const
{
    const int nCount = m_backend.InputCount();
    for (int i = 0; i < nCount; ++i) {
        if (m_backend.InputName(i) == m_strPortName)
            return true;
    }
    return false;
}
