#include "midi/receive_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> Drain(CReceiveQueue& queue)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t nByte = 0;
    while (queue.Pop(nByte))
        bytes.push_back(nByte);
    return bytes;
}

// Spins briefly, as the two sides must meet within nanoseconds, then yields
// so that a descheduled partner can run.
void WaitFor(const std::atomic<int>& nValue, int nExpected)
{
    for (int nSpin = 0; nValue.load(std::memory_order_acquire) != nExpected; ++nSpin) {
        if (nSpin > 2000)
            std::this_thread::yield();
    }
}

TEST(ReceiveQueue, HoldsOneByteLessThanItsCapacityAndAnOverrunLosesEveryUnreadByte)
{
    CReceiveQueue queue(4);
    EXPECT_TRUE(queue.Push(1));
    EXPECT_TRUE(queue.Push(2));
    EXPECT_TRUE(queue.Push(3));
    EXPECT_EQ(queue.Size(), 3u);

    EXPECT_FALSE(queue.Push(4)) << "the fourth byte overruns";
    EXPECT_EQ(queue.Size(), 0u);
    std::uint8_t nByte = 0;
    EXPECT_FALSE(queue.Pop(nByte));

    // Receiving goes on after the overrun, across the end of the ring.
    for (std::uint8_t b : {5, 6, 7})
        EXPECT_TRUE(queue.Push(b));
    EXPECT_EQ(Drain(queue), (std::vector<std::uint8_t>{5, 6, 7}));
    EXPECT_TRUE(queue.Push(8));
    EXPECT_EQ(Drain(queue), std::vector<std::uint8_t>{8});
}

TEST(ReceiveQueue, AnOverrunRacingAReadNeverLeavesStaleBytesBehind)
{
    // A full queue; the producer adds one byte while the consumer takes one.
    // Either the read comes first and the byte fits, or the overrun comes
    // first and empties the queue. A read under way when the overrun empties
    // the queue must not move the read index past the write index, which
    // would make the empty queue read as full of old bytes.
    constexpr int kRounds = 50'000;
    CReceiveQueue queue(4);
    std::atomic<int> nGo{0};
    std::atomic<int> nReady{0};
    std::atomic<int> nDone{0};
    std::optional<std::uint8_t> popped;
    int nDelay = 0;  // spins of the consumer before its read

    std::thread consumer([&] {
        for (int nRound = 1; nRound <= kRounds; ++nRound) {
            WaitFor(nGo, nRound);
            nReady.store(nRound, std::memory_order_release);
            for (int nSpin = nDelay; nSpin > 0; --nSpin)
                nGo.load(std::memory_order_relaxed);
            std::uint8_t nByte = 0;
            popped = queue.Pop(nByte) ? std::optional(nByte) : std::nullopt;
            nDone.store(nRound, std::memory_order_release);
        }
    });

    int nFailures = 0;
    for (int nRound = 1; nRound <= kRounds; ++nRound) {
        queue.Reset();
        for (std::uint8_t b : {1, 2, 3})
            queue.Push(b);
        nGo.store(nRound, std::memory_order_release);
        WaitFor(nReady, nRound);
        const bool bFitted = queue.Push(4);
        WaitFor(nDone, nRound);

        const std::vector<std::uint8_t> rest = Drain(queue);
        const bool bConsistent =
            bFitted ? popped == 1 && rest == std::vector<std::uint8_t>{2, 3, 4}
                    : rest.empty() && !popped;
        // Keep the read where the push meets it: later when it came first,
        // earlier when the push did.
        nDelay = std::clamp(nDelay + (bFitted ? 1 : -1), 0, 4096);
        if (!bConsistent && nFailures++ < 5)
            ADD_FAILURE() << "round " << nRound << ": fitted " << bFitted << ", popped "
                          << (popped ? int{*popped} : -1) << ", then " << rest.size() << " bytes";
    }
    consumer.join();
    EXPECT_EQ(nFailures, 0);
}

}  // namespace
