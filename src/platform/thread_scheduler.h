#pragma once

#include "wake_signal.h"
#include "work_scheduler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

// Runs work on a thread of its own after a delay, in real time: the stand-in
// for a device's or a system driver's thread outside tests in virtual time.
// Work due at the same instant runs in the order it was given; work that
// throws is dropped and the thread goes on.
class CThreadScheduler final : public CWorkScheduler {
public:
    CThreadScheduler();
    CThreadScheduler(const CThreadScheduler&) = delete;
    CThreadScheduler& operator=(const CThreadScheduler&) = delete;
    // Waits for work that is running; work not yet due is dropped.
    ~CThreadScheduler() override;

    void RunAfter(std::chrono::milliseconds delay, std::function<void()> work) override;

private:
    using Clock = std::chrono::steady_clock;

    void Run();

    std::mutex m_mutex;
    CWakeSignal m_wake;
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> m_work;
    std::uint64_t m_nWorkSeq = 0;
    bool m_bStopping = false;
    std::thread m_thread;
};
