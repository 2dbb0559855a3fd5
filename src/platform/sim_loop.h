#pragma once

#include "loop.h"
#include "work_scheduler.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The loop in virtual time, for tests and demos. Nothing runs until the test
// drives it; then commands, timer ticks and other threads' work happen at
// exact virtual instants, so a whole update runs in milliseconds and the same
// way every time.
//
// Order at one instant: other threads' work that is due, then posted commands
// until none are left, then due timer ticks (as with window timers, a tick is
// only generated when no command is waiting). A pause advances virtual time
// and runs other threads' work on the way, but no command and no tick; a tick
// missed during a pause fires once afterwards and is not made up.
class CSimLoop final : public CLoop, public CWorkScheduler {
public:
    using ms = std::chrono::milliseconds;

    void StartTimer(int nTimerId, int nMs) override;
    void StopTimer(int nTimerId) override;
    bool IsTimerRunning(int nTimerId) const override;
    void Pause(int nMs) override;
    ms Now() const override { return m_now; }
    void Warn(const std::string& strText) override { m_astrWarnings.push_back(strText); }

    void RunAfter(ms delay, std::function<void()> work) override;

    // Handles everything due now without advancing time.
    void RunPending();
    // Runs for the given span of virtual time.
    void RunFor(ms span);
    // Runs until the condition holds (checked after every command, tick and
    // piece of work) or the span has passed; returns whether it holds.
    bool RunUntil(const std::function<bool()>& condition, ms span);

    const std::vector<std::string>& Warnings() const { return m_astrWarnings; }

private:
    struct STimer {
        ms period;
        ms due;
    };

    // One step at the current instant; false when nothing was due.
    bool StepNow();
    bool RunDueWork(ms until);
    ms NextEvent() const;

    ms m_now{0};
    std::map<int, STimer> m_timers;
    mutable std::mutex m_workMutex;
    std::multimap<std::pair<ms, std::uint64_t>, std::function<void()>> m_work;
    std::uint64_t m_nWorkSeq = 0;
    std::vector<std::string> m_astrWarnings;
};
