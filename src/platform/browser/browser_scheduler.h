#pragma once

#include "platform/work_scheduler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// Runs work after a delay on the page's own timers, in real time: the
// stand-in for a device's thread where the page has no threads. Work due at
// the same instant runs in the order it was given. It runs between the
// page's other tasks, also while the program is suspended in a pause.
class CBrowserScheduler final : public CWorkScheduler {
public:
    CBrowserScheduler();
    CBrowserScheduler(const CBrowserScheduler&) = delete;
    CBrowserScheduler& operator=(const CBrowserScheduler&) = delete;
    // Work not yet due is dropped.
    ~CBrowserScheduler() override;

    void RunAfter(std::chrono::milliseconds delay, std::function<void()> work) override;

    // The page's timer: runs the work that is due and arms it for the next.
    void OnDue();

private:
    void Arm();

    // Due time in the page's milliseconds, then the order given.
    std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> m_work;
    std::uint64_t m_nWorkSeq = 0;
    double m_dArmedFor = -1;
};
