#pragma once

#include "command_target.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// The user-interface thread's loop: posted commands, window timers, fixed
// pauses and modal warnings. Commands are fire-and-forget, handled one at a
// time in posting order after the posting handler has returned, and routed to
// the first target whose table lists the number.
class CLoop {
public:
    // Routing order of the targets.
    enum class ETarget { Form, Engine, Frame, App };

    CLoop() = default;
    CLoop(const CLoop&) = delete;
    CLoop& operator=(const CLoop&) = delete;
    virtual ~CLoop() = default;

    // Targets are not owned; a target must be removed (set to nullptr) before
    // it is destroyed.
    void SetTarget(ETarget eTarget, CCommandTarget* pTarget);
    void SetTimerTarget(CTimerTarget* pTarget);

    // Whether a main window exists to post to; without one posts are lost.
    void SetMainWindow(bool bExists);
    bool HasMainWindow() const;

    // Queues a command from any thread. Returns false (and queues nothing)
    // when there is no main window.
    bool Post(std::uint32_t nCommand, std::intptr_t lParam = 0);

    // Starts (or restarts) a repeating timer; ticks go to the timer target.
    virtual void StartTimer(int nTimerId, int nMs) = 0;
    virtual void StopTimer(int nTimerId) = 0;
    virtual bool IsTimerRunning(int nTimerId) const = 0;

    // Blocks the user-interface thread; work of other threads still lands.
    virtual void Pause(int nMs) = 0;

    // Monotonic milliseconds.
    virtual std::chrono::milliseconds Now() const = 0;

    // A modal warning message box with the application's name as its title.
    virtual void Warn(const std::string& strText) = 0;

    // Ends the message loop with this exit code once the current handler
    // has returned: the counterpart of posting the quit message.
    virtual void Quit(int nExitCode);
    // The exit code once Quit was called.
    std::optional<int> ExitCode() const;

protected:
    struct SCommand {
        std::uint32_t nCommand;
        std::intptr_t lParam;
    };

    // Called after a command was queued, possibly on another thread.
    virtual void OnPosted() {}

    std::optional<SCommand> TakeCommand();
    bool HasCommands() const;
    void Dispatch(const SCommand& command);
    void DeliverTimer(int nTimerId);

private:
    std::array<CCommandTarget*, 4> m_apTargets{};
    CTimerTarget* m_pTimerTarget = nullptr;
    mutable std::mutex m_mutex;
    std::deque<SCommand> m_queue;
    bool m_bMainWindow = true;
    std::optional<int> m_nExitCode;
};
