#pragma once

#include "platform/loop.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>

// The loop on the browser's event loop. Each posted command is one task of
// the page (a message through a MessageChannel, which unlike a zero timeout
// is never held back), timers are the page's intervals, and a pause gives the
// browser back its thread until it is over: the program's stack waits,
// suspended, while the page repaints and MIDI input and the module's replies
// land. As on a blocked thread, no command and no timer tick of the program
// runs before the pause is over; a timer that fell due meanwhile ticks once
// afterwards.
class CBrowserLoop final : public CLoop {
public:
    CBrowserLoop();
    ~CBrowserLoop() override;

    void StartTimer(int nTimerId, int nMs) override;
    void StopTimer(int nTimerId) override;
    bool IsTimerRunning(int nTimerId) const override;
    void Pause(int nMs) override;
    std::chrono::milliseconds Now() const override;
    void Warn(const std::string& strText) override;
    void Quit(int nExitCode) override;

    // Where warnings go (the page shows them) and who learns that the program
    // has ended.
    void SetWarningSink(std::function<void(const std::string&)> onWarning) { m_onWarning = std::move(onWarning); }
    void SetQuitHandler(std::function<void(int)> onQuit) { m_onQuit = std::move(onQuit); }

    // Holds the program's commands and timer ticks back while it waits for
    // the browser: a pause, or a question to the person. Not nested.
    class CSuspension {
    public:
        explicit CSuspension(CBrowserLoop& loop);
        CSuspension(const CSuspension&) = delete;
        CSuspension& operator=(const CSuspension&) = delete;
        ~CSuspension();

    private:
        CBrowserLoop& m_loop;
    };

    // The page's tasks: a posted command's turn, and a timer's tick.
    void OnWake();
    void OnTimerTick(int nTimerId);

protected:
    void OnPosted() override;

private:
    // The longest the program keeps the page busy in one turn, unless a
    // single command takes longer.
    static constexpr double kTurnMs = 4;

    void RequestWake();

    const double m_dStartMs;
    std::set<int> m_runningTimers;
    // Timers that fell due while the program was suspended.
    std::set<int> m_owedTicks;
    bool m_bSuspended = false;
    bool m_bWakeRequested = false;
    std::function<void(const std::string&)> m_onWarning;
    std::function<void(int)> m_onQuit;
};
