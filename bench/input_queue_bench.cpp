// The input queue's throughput: a producer thread delivers SysEx data to the
// input driver in pieces, as a system's MIDI thread does, while the
// user-interface thread takes the bytes out.

#include "callback_backend.h"
#include "midi/midi_in_drv.h"
#include "platform/sim_loop.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

void InputQueue(benchmark::State& state)
{
    constexpr std::size_t kTotal = 64 * 1024 * 1024;
    const auto nPiece = static_cast<std::size_t>(state.range(0));
    CSimLoop loop;
    // The data-arrived commands are not needed here; without a window they are not queued.
    loop.SetMainWindow(false);
    CCallbackBackend backend;
    CMMidiInDrv drv(loop, backend);
    drv.Open(0);
    const std::vector<std::uint8_t> piece(nPiece, 0x55);

    for (auto _ : state) {
        std::thread producer([&] {
            for (std::size_t nSent = 0; nSent < kTotal; nSent += nPiece) {
                // Never overrun: wait until the consumer made room.
                while (CMMidiInDrv::QueuedBytes() + nPiece > CMMidiInDrv::s_nBufferSize - 1)
                    std::this_thread::yield();
                backend.m_onSysEx(piece);
            }
        });
        std::size_t nReceived = 0;
        int nByte = 0;
        while (nReceived < kTotal) {
            if (drv.PopByte(nByte))
                ++nReceived;
        }
        producer.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

// Pieces of 256 bytes, as the ALSA sequencer delivers a real interface's SysEx,
// and whole Upload replies of a fill chunk.
BENCHMARK(InputQueue)->Arg(256)->Arg(37000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
