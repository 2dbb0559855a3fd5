#include "platform/wake_signal.h"

#include <windows.h>

void CWakeSignal::SCloseHandle::operator()(void* hHandle) const
{
    ::CloseHandle(hHandle);
}

CWakeSignal::CWakeSignal() : m_hEvent(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CWakeSignal::~CWakeSignal() = default;

void CWakeSignal::Notify()
{
    ::SetEvent(m_hEvent.get());
}

void CWakeSignal::Wait(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    ::WaitForSingleObject(m_hEvent.get(), INFINITE);
    lock.lock();
}

void CWakeSignal::WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until)
{
    // The system's timed waits end on whole milliseconds, a fraction late:
    // the wait ends a millisecond early, and the rest is waited out by
    // giving the processor away until the moment, still woken by Notify.
    constexpr auto kLastStretch = std::chrono::milliseconds(1);
    lock.unlock();
    const auto left = std::chrono::floor<std::chrono::milliseconds>(until - Clock::now() - kLastStretch);
    DWORD nWoken = WAIT_TIMEOUT;
    if (left.count() > 0)
        nWoken = ::WaitForSingleObject(m_hEvent.get(), static_cast<DWORD>(left.count()));
    while (nWoken == WAIT_TIMEOUT && Clock::now() < until) {
        ::SwitchToThread();
        nWoken = ::WaitForSingleObject(m_hEvent.get(), 0);
    }
    lock.lock();
}
