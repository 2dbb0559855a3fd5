#include "thread_scheduler.h"

CThreadScheduler::CThreadScheduler() : m_thread([this] { Run(); }) {}

CThreadScheduler::~CThreadScheduler()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.Notify();
    m_thread.join();
}

void CThreadScheduler::RunAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.emplace(std::pair(Clock::now() + delay, m_nWorkSeq++), std::move(work));
    }
    m_wake.Notify();
}

void CThreadScheduler::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_bStopping) {
        if (m_work.empty()) {
            m_wake.Wait(lock);
            continue;
        }
        auto it = m_work.begin();
        if (it->first.first > Clock::now()) {
            m_wake.WaitUntil(lock, it->first.first);
            continue;
        }
        std::function<void()> work = std::move(it->second);
        m_work.erase(it);
        // Work may give more work, also from what it releases: the lock is
        // not held while it runs or is destroyed.
        lock.unlock();
        // Work that throws is dropped: it stands in for a system's thread,
        // which nothing a callback does may end.
        try {
            work();
        } catch (...) {
        }
        work = nullptr;
        lock.lock();
    }
}

std::unique_ptr<CWorkScheduler> CreateDeviceScheduler()
{
    return std::make_unique<CThreadScheduler>();
}
