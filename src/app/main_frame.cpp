#include "app/main_frame.h"

#include "app/tamrin_app.h"
#include "app/window_surface.h"
#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/device_watcher.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"
#include "resources/version.h"
#include "ui/tamrin_view.h"

std::int32_t CMainFrame::s_nTickStarts = 0;

namespace {

constexpr int kTickMs = 500;
constexpr int kRestartMs = 500;
constexpr int kDeviceChangeMs = 500;
constexpr int kPollMs = 100;
constexpr int kSearchMs = 500;
constexpr int kStartPollingMs = 1000;
constexpr int kIdentifyMs = 80;

}  // namespace

CMainFrame::CMainFrame(CLoop& loop, CTamrinApp& app, CTamrinDoc& doc, CTamrinView& view, CWindowSurface& window)
    : m_loop(loop), m_app(app), m_doc(doc), m_view(view), m_window(window)
{
    s_nTickStarts = 0;
    m_loop.SetTarget(CLoop::ETarget::Frame, this);
    m_loop.SetTimerTarget(this);
    // The normal end of an update settles a device-list change that waited for it.
    m_doc.SetRunFinishedHook([this] { m_bDeviceChangePending = 0; });
}

CMainFrame::~CMainFrame()
{
    m_doc.SetRunFinishedHook({});
    m_loop.SetTimerTarget(nullptr);
    m_loop.SetTarget(CLoop::ETarget::Frame, nullptr);
}

void CMainFrame::OnCreate()
{
    m_loop.StartTimer(kPollTimer, kPollMs);
    m_loop.StartTimer(kStartPollingTimer, kStartPollingMs);
    m_strFileDescription = kFileDescription;
}

bool CMainFrame::OnCommand(std::uint32_t nCommand, std::intptr_t)
{
    switch (nCommand) {
    case Cmd::StartTick:
        m_loop.StartTimer(kTickTimer, kTickMs);
        ++s_nTickStarts;
        break;
    case Cmd::StopTick:
        if (s_nTickStarts != 0) {
            m_loop.StopTimer(kTickTimer);
            s_nTickStarts = 0;
        }
        break;
    case Cmd::SearchPortsLater:
        if (m_bSearchPending == 0) {
            m_bSearchPending = 1;
            m_loop.StartTimer(kSearchTimer, kSearchMs);
        }
        break;
    case Cmd::IdentifyLater:
        if (m_bIdentifyPending == 0) {
            m_bIdentifyPending = 1;
            m_loop.StartTimer(kIdentifyTimer, kIdentifyMs);
        }
        break;
    case CDeviceWatcher::kDeviceListChangedCommand: OnDeviceChange(); break;
    case Cmd::CloseWindow: OnClose(); break;
    default: return false;
    }
    return true;
}

void CMainFrame::OnTimer(int nTimerId)
{
    if (!m_loop.HasMainWindow())
        return;
    switch (nTimerId) {
    case kTickTimer: m_loop.Post(Cmd::Tick); break;
    case kRestartTimer:
        m_bRestartPending = 0;
        m_loop.Post(Cmd::ReopenPorts);
        // The search follows the reopening's pauses at once, so a module
        // plugged in is found without waiting for the periodic search.
        m_loop.Post(Cmd::SearchPorts);
        m_loop.StopTimer(kRestartTimer);
        break;
    case kDeviceChangeTimer: OnDeviceChangeTick(); break;
    case kPollTimer: m_loop.Post(Cmd::Poll); break;
    case kSearchTimer:
        m_loop.Post(Cmd::SearchPorts);
        m_loop.StopTimer(kSearchTimer);
        m_bSearchPending = 0;
        break;
    case kStartPollingTimer:
        m_loop.Post(Cmd::StartPolling);
        m_loop.StopTimer(kStartPollingTimer);
        break;
    case kIdentifyTimer:
        // The engine asks the selected pair unless it has asked it already.
        m_loop.Post(Cmd::RequestModelName);
        m_loop.StopTimer(kIdentifyTimer);
        m_bIdentifyPending = 0;
        break;
    default: break;
    }
}

bool CMainFrame::IsBusy() const
{
    return m_view.m_bBusy != 0;
}

// ---- Device-list changes ----------------------------------------------------------------

void CMainFrame::OnDeviceChange()
{
    // While both ports of a running update are still there, the update goes on
    // and the restart waits for its end.
    if (IsBusy() && m_view.PortsStillPresent()) {
        m_loop.StartTimer(kDeviceChangeTimer, kDeviceChangeMs);
        m_bDeviceChangePending = 1;
        return;
    }
    RestartConnection();
}

void CMainFrame::OnDeviceChangeTick()
{
    if (m_bDeviceChangePending == 0) {
        m_loop.StopTimer(kDeviceChangeTimer);
        return;
    }
    // The form is no longer busy, or the installation has ended without
    // completing (a normal end would have cleared the pending flag).
    const SRunRecord& run = m_doc.LastRun();
    if (!IsBusy() || (run.IsInstallation() && run.Ended())) {
        RestartConnection();
        m_loop.StopTimer(kDeviceChangeTimer);
        m_bDeviceChangePending = 0;
        m_doc.m_bTimedOut = 0;
    }
}

void CMainFrame::RestartConnection()
{
    m_doc.m_bTimedOut = 0;
    if (m_bRestartPending == 1) {
        m_doc.Midi().SetSuspend(true);
        return;
    }
    m_bRestartPending = 1;
    // The pair selected before is not asked any more: the search after the
    // restart selects one anew.
    m_loop.StopTimer(kIdentifyTimer);
    m_bIdentifyPending = 0;
    // The engine first, while the ports still send: a check pass switches the
    // module's update mode off, and the form can show how the run ended.
    m_doc.LeavePair();
    m_doc.Midi().SetSuspend(true);
    m_view.ResetConnection();
    m_loop.StartTimer(kRestartTimer, kRestartMs);
}

// ---- Closing ------------------------------------------------------------------------------

bool CMainFrame::OnSysCommand(std::uint32_t nId)
{
    if (nId == kScClose && IsBusy())
        return false;
    if (nId == kScClose)
        OnClose();
    return true;
}

bool CMainFrame::PreTranslateMessage(std::uint32_t nMessage, std::uint32_t nKey) const
{
    return nMessage == kWmSysKeyDown && nKey == kVkF4 && IsBusy();
}

void CMainFrame::OnClose()
{
    if (m_bDestroyed)
        return;
    OnDestroy();
    m_bDestroyed = true;
    m_loop.SetMainWindow(false);
    m_window.Destroy();
}

void CMainFrame::OnDestroy()
{
    // The other timers end with the window.
    for (const int nTimer : {kTickTimer, kRestartTimer, kDeviceChangeTimer, kPollTimer, kSearchTimer,
                             kStartPollingTimer, kIdentifyTimer})
        m_loop.StopTimer(nTimer);
    m_app.ReleaseTaskbar();
    m_loop.Quit(0);
}
