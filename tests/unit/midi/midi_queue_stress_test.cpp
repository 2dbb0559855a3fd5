/*
 * Pushes 32 million bytes through the input driver's queue with one writing and one reading thread
 * and checks that none is lost, doubled or swapped. The producer calls the backend's callback with
 * chunks of varying size, waiting while the queue lacks room; the test thread pops single bytes
 * and compares each with its expected value. The commands posted for the chunks are counted
 * afterwards on the loop.
 */
#include "callback_backend.h"
#include "midi_test_support.h"

#include "midi/midi_in_drv.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::uint8_t SequenceByte(std::uint64_t i)
{
    // 7 is odd, so the values repeat only after 256 positions and neighbours differ: 3, 10, 17 and
    // so on.
    return static_cast<std::uint8_t>(i * 7 + 3);
}

TEST(MidiQueueStressTest, EveryByteOfAProducerThreadArrivesOnceAndInOrder)
{
    constexpr std::uint64_t kTotalBytes = 32'000'000;
    constexpr std::size_t kLargestChunk = 4096;

    CSimLoop loop;
    CCommandCounter commands;
    loop.SetTarget(CLoop::ETarget::Engine, &commands);
    CCallbackBackend backend;
    CMMidiInDrv drv(loop, backend);
    ASSERT_TRUE(drv.Open(0));

    int nChunks = 0;
    std::thread producer([&] {
        Bytes aChunk;
        std::uint64_t nSent = 0;
        std::uint32_t nSeed = 1;
        while (nSent < kTotalBytes) {
            // Chunk sizes from 1 to kLargestChunk, so the indexes wrap anywhere.
            nSeed = nSeed * 1664525 + 1013904223;
            const std::size_t nSize = std::min<std::uint64_t>(1 + (nSeed >> 8) % kLargestChunk, kTotalBytes - nSent);
            aChunk.resize(nSize);
            for (std::size_t i = 0; i < nSize; ++i)
                aChunk[i] = SequenceByte(nSent + i);
            // Never overrun: wait until the consumer made room.
            while (CMMidiInDrv::QueuedBytes() + nSize > CMMidiInDrv::s_nBufferSize - 1)
                std::this_thread::yield();
            backend.m_onSysEx(aChunk);
            nSent += nSize;
            ++nChunks;
        }
    });

    std::uint64_t nReceived = 0;
    std::uint64_t nFirstWrong = kTotalBytes;
    int nByte = 0;
    while (nReceived < kTotalBytes) {
        if (!drv.PopByte(nByte)) {
            std::this_thread::yield();
            continue;
        }
        if (nByte != SequenceByte(nReceived) && nFirstWrong == kTotalBytes)
            nFirstWrong = nReceived;
        ++nReceived;
    }
    // nChunks is a plain int written by the producer, so it may be read only after the join.
    producer.join();

    EXPECT_EQ(nFirstWrong, kTotalBytes);
    EXPECT_FALSE(drv.PopByte(nByte));
    loop.RunPending();
    EXPECT_EQ(commands.Count(CMMidiInDrv::kDataArrivedCommand), nChunks);
    // commands is destroyed before loop, so the loop must let go of it first.
    loop.SetTarget(CLoop::ETarget::Engine, nullptr);
}

}  // namespace
