/*
 * Forwards to one condition variable: Notify wakes a single waiter, and WaitUntil does not tell a
 * timeout from a notification.
 */
#include "platform/wake_signal.h"

CWakeSignal::CWakeSignal() = default;

CWakeSignal::~CWakeSignal() = default;

void CWakeSignal::Notify()
{
    m_condition.notify_one();
}

void CWakeSignal::Wait(std::unique_lock<std::mutex>& lock)
{
    m_condition.wait(lock);
}

void CWakeSignal::WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until)
{
    m_condition.wait_until(lock, until);
}
