/*
 * Brings timer ticks, Ctrl+C and typed lines together as messages to one message-only window, so
 * that their events reach CConsoleEvents on the window's thread. The control handler and the line
 * reader run on threads of their own and only post. m_bReading holds from the reader's start until
 * its message is handled, which keeps it to one reader at a time.
 */
#include "frontends/cli/win32_console.h"

#include "platform/win32/owned_window.h"

#include <memory>
#include <string>

// The system hands a control handler no pointer of ours, so OnControl finds the window here.
HWND CWin32Console::s_hInterruptWindow = nullptr;

namespace {

constexpr const char* kWindowClass = "ZvkUpdateConsole";
constexpr UINT_PTR kStepTimer = 1;
constexpr UINT kStepMs = 50;
constexpr UINT kInterruptMessage = WM_APP + 1;
// lParam: the line, owned by the message; wParam: 1 at the end of the input.
constexpr UINT kLineMessage = WM_APP + 2;

}  // namespace

CWin32Console::CWin32Console() : m_hWnd(CreateOwnedWindow(*this, kWindowClass, 0, HWND_MESSAGE)) {}

CWin32Console::~CWin32Console()
{
    Stop();
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
}

void CWin32Console::Start(CConsoleEvents& events)
{
    m_pEvents = &events;
    ::SetTimer(m_hWnd, kStepTimer, kStepMs, nullptr);
    s_hInterruptWindow = m_hWnd;
    ::SetConsoleCtrlHandler(&CWin32Console::OnControl, TRUE);
}

void CWin32Console::Stop()
{
    ::KillTimer(m_hWnd, kStepTimer);
    // A second Stop, as from the destructor, finds the window cleared and does not remove the
    // handler again.
    if (s_hInterruptWindow == m_hWnd) {
        ::SetConsoleCtrlHandler(&CWin32Console::OnControl, FALSE);
        s_hInterruptWindow = nullptr;
    }
    m_bListening = false;
}

void CWin32Console::Listen(bool bListen)
{
    // Set even while a reader still waits: one left from an abandoned question then brings the
    // answer to the next.
    m_bListening = bListen;
    if (!bListen || m_bReading)
        return;
    // One reader per line: it ends with the line it brings. It knows only the
    // window, so a line that comes after the console is gone is dropped.
    const HANDLE hThread = ::CreateThread(nullptr, 0, &CWin32Console::ReadLine, m_hWnd, 0, nullptr);
    if (!hThread) {
        m_bListening = false;
        // Called from within Listen, so the caller must have set its state before, as
        // CUpdateSession::Ask does.
        m_pEvents->OnEndOfInput();
        return;
    }
    ::CloseHandle(hThread);
    // Not too late after the thread's start: its message is handled on this thread, after Listen
    // has returned.
    m_bReading = true;
}

BOOL WINAPI CWin32Console::OnControl(DWORD nEvent)
{
    if (nEvent != CTRL_C_EVENT && nEvent != CTRL_BREAK_EVENT)
        return FALSE;
    ::PostMessageA(s_hInterruptWindow, kInterruptMessage, 0, 0);
    // TRUE keeps the default handler from ending the process.
    return TRUE;
}

DWORD WINAPI CWin32Console::ReadLine(void* pWindow)
{
    const HWND hWnd = static_cast<HWND>(pWindow);
    const HANDLE hIn = ::GetStdHandle(STD_INPUT_HANDLE);
    auto pLine = std::make_unique<std::string>();
    bool bEnd = true;
    char c = 0;
    DWORD nRead = 0;
    // Read byte by byte, so that nothing after the line end is taken from the next reader.
    while (::ReadFile(hIn, &c, 1, &nRead, nullptr) && nRead == 1) {
        if (c == '\n') {
            bEnd = false;
            break;
        }
        *pLine += c;
    }
    // Once posted, the string belongs to the message; if posting fails, pLine still frees it.
    if (::PostMessageA(hWnd, kLineMessage, bEnd ? 1 : 0, reinterpret_cast<LPARAM>(pLine.get())))
        pLine.release();
    return 0;
}

LRESULT CWin32Console::OnMessage(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage) {
    case WM_TIMER:
        if (m_pEvents && wParam == kStepTimer)
            m_pEvents->OnStep();
        return 0;
    case kInterruptMessage:
        if (m_pEvents)
            m_pEvents->OnInterrupt();
        return 0;
    case kLineMessage: {
        const std::unique_ptr<std::string> pLine(reinterpret_cast<std::string*>(lParam));
        // Cleared even when the line is dropped below, or no later Listen would start a reader.
        m_bReading = false;
        if (!m_bListening || !m_pEvents)
            return 0;
        m_bListening = false;
        // Text cut off by the end of input still counts as a line: "y" without a line end reaches
        // OnLine.
        if (wParam == 1 && pLine->empty())
            m_pEvents->OnEndOfInput();
        else
            m_pEvents->OnLine(*pLine);
        return 0;
    }
    default:
        return ::DefWindowProcA(hWnd, nMessage, wParam, lParam);
    }
}
