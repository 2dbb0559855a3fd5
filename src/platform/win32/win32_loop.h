#pragma once

#include "platform/loop.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

// The loop on the thread's message queue, with a hidden top-level window of
// its own: each posted command becomes a window message, timers are window
// timers, pauses sleep the thread (the MIDI callback thread still queues what
// arrives), and a warning is a modal message box. The window also receives
// the system's broadcast of device-list changes, which it passes on as the
// frame's WM_DEVICECHANGE command.
class CWin32Loop final : public CLoop {
public:
    CWin32Loop();
    CWin32Loop(const CWin32Loop&) = delete;
    CWin32Loop& operator=(const CWin32Loop&) = delete;
    ~CWin32Loop() override;

    void StartTimer(int nTimerId, int nMs) override;
    void StopTimer(int nTimerId) override;
    bool IsTimerRunning(int nTimerId) const override;
    void Pause(int nMs) override;
    std::chrono::milliseconds Now() const override;
    void Warn(const std::string& strText) override;
    void Quit(int nExitCode) override;

    // Runs the message loop until Quit; returns the exit code.
    int Run();

    // Where no window can be shown (the command line), warnings go elsewhere.
    void SetWarningSink(std::function<void(const std::string&)> onWarning) { m_onWarning = std::move(onWarning); }

    // The dialog a person works in, in a program that has one: the pump
    // offers it every message first (onPreTranslate returns true when it took
    // one: the dialog's keyboard navigation, a key the frame refuses), and
    // warnings are modal to it.
    void SetDialog(HWND hDialog, std::function<bool(MSG&)> onPreTranslate);

    HWND Window() const { return m_hWnd; }

    // The window's messages.
    LRESULT OnMessage(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

protected:
    void OnPosted() override;

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    const HWND m_hWnd;
    std::set<int> m_runningTimers;
    std::function<void(const std::string&)> m_onWarning;
    HWND m_hDialog = nullptr;
    std::function<bool(MSG&)> m_onPreTranslate;
};
