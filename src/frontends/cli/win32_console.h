#pragma once

#include "frontends/cli/console.h"

#include <windows.h>

// The console of a Windows terminal: a message-only window of its own takes
// the steps' timer and whatever other threads bring to the user-interface
// thread: Ctrl+C from the console's control handler, and the lines a reader
// thread takes from standard input while the session listens.
class CWin32Console final : public CConsole {
public:
    CWin32Console();
    CWin32Console(const CWin32Console&) = delete;
    CWin32Console& operator=(const CWin32Console&) = delete;
    ~CWin32Console() override;

    void Start(CConsoleEvents& events) override;
    void Listen(bool bListen) override;
    void Stop() override;

    // The window's messages.
    LRESULT OnMessage(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

private:
    static BOOL WINAPI OnControl(DWORD nEvent);
    static DWORD WINAPI ReadLine(void* pWindow);

    const HWND m_hWnd;
    CConsoleEvents* m_pEvents = nullptr;
    bool m_bListening = false;
    bool m_bReading = false;
    // The control handler runs on a thread of the system's and takes no
    // argument: it finds the window here.
    static HWND s_hInterruptWindow;
};
