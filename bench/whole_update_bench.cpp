// One whole update in virtual time: the probe, the check pass and the
// installation of the embedded script and images, the engine against the
// module emulator on virtual ports, without and with the run log (written
// into a temporary folder, as the program writes into the state folder).
// Reports the CPU time per update and the process's peak memory.

#include "app/run_log.h"
#include "emulator/module_emulator.h"
#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_ctrl.h"
#include "platform/sim_loop.h"
#include "temp_directory.h"
#include "tick_frame.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

bool RunOneUpdate(CSimLoop& loop, CRunLog* pLog)
{
    CModuleEmulator module;
    CVirtualMidiBackend backend{loop};
    backend.Plug("ZVK700 MIDI 1", module, {.latency = 2ms});
    CTickFrame frame(loop);
    loop.SetTarget(CLoop::ETarget::Frame, &frame);
    loop.SetTimerTarget(&frame);
    bool bCompleted = false;
    {
        CTamrinDoc doc(loop, backend);
        doc.SetRunFinishedHook([&] { bCompleted = true; });
        doc.SetRunObserver(pLog);
        doc.Midi().SetInPort(0);
        doc.Midi().SetOutPort(0);
        loop.Post(Cmd::RequestModelName);
        loop.RunUntil([&] { return doc.LastRun().eKind == ERunKind::CheckPass && doc.LastRun().Ended(); }, 1min);
        loop.Post(Cmd::InstallStart);
        loop.RunUntil([&] { return frame.m_bUpdateEnded; }, 30min);
    }
    loop.SetTarget(CLoop::ETarget::Frame, nullptr);
    loop.SetTimerTarget(nullptr);
    return bCompleted;
}

void WholeUpdate(benchmark::State& state)
{
    // One loop and one log for all the updates, as in a program that runs
    // them one after another: the log's writer thread is never joined
    // inside an update.
    CSimLoop loop;
    CTempDirectory folder;
    std::unique_ptr<CRunLog> pLog;
    if (state.range(0) == 1)
        pLog = std::make_unique<CRunLog>(loop, SRunLogPlace{.folder = folder.Path(), .file = {}});
    for (auto _ : state) {
        if (!RunOneUpdate(loop, pLog.get()))
            state.SkipWithError("the update did not complete");
    }
    if (pLog) {
        pLog->Drain();
        if (pLog->TakeWarning())
            state.SkipWithError("the log was not written");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(WholeUpdate)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
