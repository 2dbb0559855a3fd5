// The input queue's throughput: a producer thread delivers SysEx data to the
// input driver in pieces, as a system's MIDI thread does, while the
// user-interface thread takes the bytes out.

#include "midi/midi_in_drv.h"
#include "midi/port_backend.h"
#include "platform/sim_loop.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

// One input port whose callback the producer thread calls.
class CCallbackBackend final : public CMidiPortBackend {
public:
    class CInput final : public CMidiInputConnection {
    public:
        bool Stop() override { return true; }
        std::string PortName() const override { return "Bench"; }
    };

    int InputCount() const override { return 1; }
    int OutputCount() const override { return 0; }
    std::optional<std::string> InputName(int nIndex) const override
    {
        return nIndex == 0 ? std::optional<std::string>("Bench") : std::nullopt;
    }
    std::optional<std::string> OutputName(int) const override { return std::nullopt; }
    std::unique_ptr<CMidiInputConnection> OpenInput(int, SysExCallback onSysEx) override
    {
        m_onSysEx = std::move(onSysEx);
        return std::make_unique<CInput>();
    }
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int) override { return nullptr; }

    SysExCallback m_onSysEx;
};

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
