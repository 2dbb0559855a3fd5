#pragma once

#include <chrono>
#include <mutex>

#if defined(_WIN32)
#include <memory>
#else
#include <condition_variable>
#endif

// What a worker thread waits on for new work or the moment its next work is
// due, whichever comes first: a condition variable, or on Windows an event.
// The runtime's condition variable there oversleeps a timed wait by one to
// two milliseconds (it waits in whole milliseconds after converting to the
// wall clock, then again for the rest); the event's wait ends within a
// fraction of one, its last millisecond spent yielding the processor. A demo
// update waits thousands of times. A wait may also end early; the waiter
// looks at its state again.
class CWakeSignal {
public:
    using Clock = std::chrono::steady_clock;

    CWakeSignal();
    CWakeSignal(const CWakeSignal&) = delete;
    CWakeSignal& operator=(const CWakeSignal&) = delete;
    ~CWakeSignal();

    // Called after the waiter's state was changed under its lock.
    void Notify();
    // The lock is released while waiting and held again on return.
    void Wait(std::unique_lock<std::mutex>& lock);
    void WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until);

private:
#if defined(_WIN32)
    struct SCloseHandle {
        void operator()(void* hHandle) const;
    };
    // Stays set until a wait takes it: a Notify between the unlock and the
    // wait is not lost.
    std::unique_ptr<void, SCloseHandle> m_hEvent;
#else
    std::condition_variable m_condition;
#endif
};
