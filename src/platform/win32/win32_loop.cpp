/*
 * Drives the program's loop from a hidden window on the thread's message queue. OnPosted puts a
 * private message in the queue for a posted command, and OnMessage answers each such message by
 * taking one command and dispatching it, while timer messages go to DeliverTimer. Run pumps
 * messages until WM_QUIT, which Quit posts after telling the base loop its exit code.
 */
#include "platform/win32/win32_loop.h"

#include "platform/win32/owned_window.h"

#include "resources/version.h"

#include <dbt.h>

namespace {

constexpr const char* kWindowClass = "ZvkUpdaterLoop";
// One message per posted command; the command itself waits in the loop's queue.
constexpr UINT kCommandMessage = WM_APP + 1;

}  // namespace

CWin32Loop::CWin32Loop()
    // A top-level window that is never shown: unlike a message-only window it
    // receives the system's broadcasts, WM_DEVICECHANGE among them.
    : m_hWnd(CreateOwnedWindow(*this, kWindowClass, WS_OVERLAPPED, nullptr))
{
}

CWin32Loop::~CWin32Loop()
{
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
}

LRESULT CWin32Loop::OnMessage(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage) {
    case kCommandMessage:
        // TakeCommand may come back empty; the wake message then does nothing.
        if (const auto command = TakeCommand())
            Dispatch(*command);
        return 0;
    case WM_TIMER:
        DeliverTimer(static_cast<int>(wParam));
        return 0;
    case WM_DEVICECHANGE:
        // Only the change of the device list itself, with no data.
        if (wParam == DBT_DEVNODES_CHANGED && lParam == 0)
            Post(WM_DEVICECHANGE);
        return TRUE;
    default:
        return ::DefWindowProcA(hWnd, nMessage, wParam, lParam);
    }
}

void CWin32Loop::OnPosted()
{
    // Thread-safe: the message joins the window's thread queue.
    ::PostMessageA(m_hWnd, kCommandMessage, 0, 0);
}

void CWin32Loop::StartTimer(int nTimerId, int nMs)
{
    ::SetTimer(m_hWnd, static_cast<UINT_PTR>(nTimerId), static_cast<UINT>(nMs), nullptr);
    // A window timer repeats, so its id stays in the set until StopTimer. Starting a running id
    // again replaces its timer and leaves a single entry.
    m_runningTimers.insert(nTimerId);
}

void CWin32Loop::StopTimer(int nTimerId)
{
    ::KillTimer(m_hWnd, static_cast<UINT_PTR>(nTimerId));
    m_runningTimers.erase(nTimerId);
}

bool CWin32Loop::IsTimerRunning(int nTimerId) const
{
    return m_runningTimers.contains(nTimerId);
}

void CWin32Loop::Pause(int nMs)
{
    ::Sleep(static_cast<DWORD>(nMs));
}

std::chrono::milliseconds CWin32Loop::Now() const
{
    // Time since construction on the steady clock, so setting the system's clock does not move it.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
}

void CWin32Loop::Warn(const std::string& strText)
{
    if (m_onWarning) {
        m_onWarning(strText);
        return;
    }
    const std::string strTitle(kFileDescription);
    ::MessageBoxA(m_hDialog, strText.c_str(), strTitle.c_str(), MB_OK | MB_ICONWARNING);
}

void CWin32Loop::Quit(int nExitCode)
{
    CLoop::Quit(nExitCode);
    ::PostQuitMessage(nExitCode);
}

void CWin32Loop::SetDialog(HWND hDialog, std::function<bool(MSG&)> onPreTranslate)
{
    m_hDialog = hDialog;
    m_onPreTranslate = std::move(onPreTranslate);
}

int CWin32Loop::Run()
{
    MSG message{};
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        // A message the hook took is neither translated nor dispatched.
        if (m_onPreTranslate && m_onPreTranslate(message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    // GetMessage returns 0 for WM_QUIT and -1 for an error, and both end the loop. The wParam
    // counts only when ExitCode holds no value.
    return ExitCode().value_or(static_cast<int>(message.wParam));
}
