#pragma once

#include "platform/command_target.h"

#include <cstdint>
#include <string>

class CLoop;
class CTamrinApp;
class CTamrinDoc;
class CTamrinView;
class CWindowSurface;

// The program's one top-level window: it owns every timer and turns each
// tick into a posted command, starts and stops the engine's timeout tick,
// runs the short delays of the automatic connection, refuses to close while
// an update runs, and restarts the connection when the system's device list
// changes, at once or after the running update.
class CMainFrame final : public CCommandTarget, public CTimerTarget {
public:
    // The window timers.
    static constexpr int kTickTimer = 1;
    static constexpr int kRestartTimer = 2;
    static constexpr int kDeviceChangeTimer = 3;
    static constexpr int kPollTimer = 4;
    static constexpr int kSearchTimer = 5;
    static constexpr int kStartPollingTimer = 6;
    static constexpr int kIdentifyTimer = 7;

    // The window's Close command, and Alt+F4 as it arrives before translation.
    static constexpr std::uint32_t kScClose = 0xF060;
    static constexpr std::uint32_t kWmSysKeyDown = 0x0104;
    static constexpr std::uint32_t kVkF4 = 0x73;

    CMainFrame(CLoop& loop, CTamrinApp& app, CTamrinDoc& doc, CTamrinView& view, CWindowSurface& window);
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;
    ~CMainFrame() override;

    // The window exists: timers 4 and 6 start, the file description is read.
    void OnCreate();

    bool OnCommand(std::uint32_t nCommand, std::intptr_t lParam) override;
    void OnTimer(int nTimerId) override;

    // A command of the window's system menu (the title bar's close button and
    // the window manager's close requests arrive as kScClose). Returns false
    // when the frame refused it.
    bool OnSysCommand(std::uint32_t nId);
    // Returns true when the frame consumed the message (Alt+F4 while busy).
    bool PreTranslateMessage(std::uint32_t nMessage, std::uint32_t nKey) const;

    bool IsDestroyed() const { return m_bDestroyed; }

    std::string m_strFileDescription;
    std::uint8_t m_bRestartPending = 0;
    std::uint8_t m_bSearchPending = 0;
    std::uint8_t m_bIdentifyPending = 0;
    std::uint8_t m_bDeviceChangePending = 0;

    // Starts of timer 1 since it was last stopped.
    static std::int32_t s_nTickStarts;

private:
    void OnDeviceChange();
    void OnDeviceChangeTick();
    void RestartConnection();
    void OnClose();
    void OnDestroy();
    bool IsBusy() const;

    CLoop& m_loop;
    CTamrinApp& m_app;
    CTamrinDoc& m_doc;
    CTamrinView& m_view;
    CWindowSurface& m_window;
    bool m_bDestroyed = false;
};
