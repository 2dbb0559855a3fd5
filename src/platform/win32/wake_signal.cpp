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
    // Whole milliseconds, rounded up: the wait never ends before the moment.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0)
        return;
    lock.unlock();
    ::WaitForSingleObject(m_hEvent.get(), static_cast<DWORD>(left.count()));
    lock.lock();
}
