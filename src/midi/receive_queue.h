#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The input driver's receive queue: a ring of bytes with one producer (the
// MIDI callback thread) and one consumer (the user-interface thread). It
// holds at most one byte less than its capacity. A byte that would fill it
// completely overruns it: every unread byte is lost and receiving goes on
// from there.
//
// Only the consumer moves the read index, and only past a byte it has seen
// to be unread. An overrun marks the read index instead of moving it, so a
// read that was under way while the producer emptied the queue fails and is
// taken again; the queue never reads as holding bytes it does not hold.
class CReceiveQueue {
public:
    explicit CReceiveQueue(std::uint32_t nCapacity);
    CReceiveQueue(const CReceiveQueue&) = delete;
    CReceiveQueue& operator=(const CReceiveQueue&) = delete;

    // Empties the queue; neither side may be running.
    void Reset();

    // Producer: appends one byte; false when it overran the queue.
    bool Push(std::uint8_t nByte);
    // Consumer: takes the next byte; false when the queue is empty.
    bool Pop(std::uint8_t& nByte);

    // Unread bytes, as either side sees them now.
    std::uint32_t Size() const;
    std::uint32_t Capacity() const { return m_nCapacity; }

private:
    // Set in the read index by an overrun; the consumer clears it.
    static constexpr std::uint32_t kOverrun = 0x80000000u;

    std::uint32_t Next(std::uint32_t nPos) const { return nPos + 1 == m_nCapacity ? 0 : nPos + 1; }

    const std::uint32_t m_nCapacity;
    // Bytes are atomic because after an overrun the producer refills slots
    // that a read under way may still be taking.
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_pRing;
    std::atomic<std::uint32_t> m_nReadPos{0};
    std::atomic<std::uint32_t> m_nWritePos{0};
};
