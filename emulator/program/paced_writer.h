#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

// How fast the module's replies are written. A raw MIDI device holds 4096
// bytes: a writer that outruns the reader on the other side loses bytes, so
// replies go out in bursts with a pause between them.
struct SPacing {
    // 0: each message is written whole, as fast as the port takes it.
    std::size_t nBurstBytes = 1024;
    std::chrono::milliseconds gap{2};
};

// Writes messages on a thread of its own, each once its delay has passed, in
// bursts as the pacing says. Messages due at the same instant keep their order.
class CPacedWriter {
public:
    // Writes all the bytes; false when the port failed or the writer stops.
    using WriteFunction = std::function<bool(std::span<const std::uint8_t>)>;

    CPacedWriter(SPacing pacing, WriteFunction write);
    CPacedWriter(const CPacedWriter&) = delete;
    CPacedWriter& operator=(const CPacedWriter&) = delete;
    // Drops what was not written yet; the write function must return by
    // itself once it is asked to stop (see the link's stop descriptor).
    ~CPacedWriter();

    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds delay);

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    // Waits until the instant or until stopping; false when stopping.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until);

    const SPacing m_pacing;
    const WriteFunction m_write;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::vector<std::uint8_t>> m_queue;
    std::uint64_t m_nSequence = 0;
    bool m_bStopping = false;
    std::thread m_thread;
};
