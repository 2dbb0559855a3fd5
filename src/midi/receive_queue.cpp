#include "midi/receive_queue.h"

CReceiveQueue::CReceiveQueue(std::uint32_t nCapacity)
    : m_nCapacity(nCapacity), m_pRing(std::make_unique<std::atomic<std::uint8_t>[]>(nCapacity))
{
}

void CReceiveQueue::Reset()
{
    m_nWritePos.store(0, std::memory_order_relaxed);
    m_nReadPos.store(0, std::memory_order_release);
}

bool CReceiveQueue::Push(std::uint8_t nByte)
{
    const std::uint32_t nWrite = m_nWritePos.load(std::memory_order_relaxed);
    const std::uint32_t nNext = Next(nWrite);
    // The slot at the write index is never one the consumer may read.
    m_pRing[nWrite].store(nByte, std::memory_order_relaxed);
    m_nWritePos.store(nNext, std::memory_order_release);
    std::uint32_t nRead = m_nReadPos.load(std::memory_order_acquire);
    while ((nRead & ~kOverrun) == nNext) {
        // The indexes are equal: the queue was full and is now empty. The
        // mark makes a read under way fail. The write index is published
        // first, so a consumer that sees the mark sees where data goes on.
        if (m_nReadPos.compare_exchange_weak(nRead, nNext | kOverrun, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
            return false;
        // Otherwise the consumer has just taken a byte and there was room.
    }
    return true;
}

bool CReceiveQueue::Pop(std::uint8_t& nByte)
{
    std::uint32_t nRead = m_nReadPos.load(std::memory_order_acquire);
    for (;;) {
        if (nRead & kOverrun) {
            // The bytes before the overrun are gone; reading goes on from here.
            if (m_nReadPos.compare_exchange_weak(nRead, nRead & ~kOverrun, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
                nRead &= ~kOverrun;
            continue;
        }
        if (nRead == m_nWritePos.load(std::memory_order_acquire))
            return false;
        const std::uint8_t nValue = m_pRing[nRead].load(std::memory_order_relaxed);
        if (m_nReadPos.compare_exchange_strong(nRead, Next(nRead), std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
            nByte = nValue;
            return true;
        }
        // An overrun emptied the queue while the byte was read: it may
        // already belong to newer data, so it is not delivered.
    }
}

std::uint32_t CReceiveQueue::Size() const
{
    const std::uint32_t nWrite = m_nWritePos.load(std::memory_order_acquire);
    const std::uint32_t nRead = m_nReadPos.load(std::memory_order_acquire) & ~kOverrun;
    return nWrite >= nRead ? nWrite - nRead : nWrite + m_nCapacity - nRead;
}
