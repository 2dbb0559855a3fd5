/*
 * Send queues each message under its due time, and Run, on the writer's own thread, takes the
 * earliest and passes it to the write function burst by burst. m_mutex guards the queue and the
 * stop flag; m_wake signals a change to either.
 */
#include "emulator/program/paced_writer.h"

#include <algorithm>

CPacedWriter::CPacedWriter(SPacing pacing, WriteFunction write)
    : m_pacing(pacing), m_write(std::move(write)), m_thread([this] { Run(); })
{
}

CPacedWriter::~CPacedWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CPacedWriter::Send(std::vector<std::uint8_t> message, std::chrono::milliseconds delay)
{
    {
        std::lock_guard lock(m_mutex);
        // The sequence number orders messages whose due times are equal.
        m_queue.emplace(std::pair{Clock::now() + delay, m_nSequence++}, std::move(message));
    }
    m_wake.notify_all();
}

void CPacedWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
        if (m_bStopping)
            return;
        const auto first = m_queue.begin();
        if (first->first.first > Clock::now()) {
            // Something due earlier may come meanwhile.
            m_wake.wait_until(lock, first->first.first);
            continue;
        }
        std::vector<std::uint8_t> message = std::move(first->second);
        m_queue.erase(first);

        const std::span<const std::uint8_t> all(message);
        // With 1024, a message of 2500 bytes goes out as 1024, 1024 and 452, with the gap before
        // the second and the third.
        const std::size_t nBurst = m_pacing.nBurstBytes ? m_pacing.nBurstBytes : all.size();
        for (std::size_t nOffset = 0; nOffset < all.size(); nOffset += nBurst) {
            if (nOffset > 0 && !WaitUntil(lock, Clock::now() + m_pacing.gap))
                return;
            // Released so that Send can queue while the port is slow.
            lock.unlock();
            const bool bWritten = m_write(all.subspan(nOffset, std::min(nBurst, all.size() - nOffset)));
            lock.lock();
            if (!bWritten || m_bStopping)
                return;
        }
    }
}

bool CPacedWriter::WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until)
{
    // A Send wakes this wait too, but only stopping ends it early.
    return !m_wake.wait_until(lock, until, [this] { return m_bStopping; });
}
