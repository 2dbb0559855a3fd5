#pragma once

// The engine on a virtual port pair with the module emulator behind it, in
// virtual time, made afresh for every fuzz input around the engine buffers
// that all inputs share; and the checks every target makes of the module's
// memory afterwards.

#include "emulator/module_emulator.h"
#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_ctrl.h"
#include "platform/sim_loop.h"
#include "resources/resource_table.h"
#include "tick_frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

// TDoc is the engine, derived so that a test can begin a run of its own.
template <class TDoc>
class CFuzzRig {
public:
    explicit CFuzzRig(std::shared_ptr<CTamrinDoc::SBuffers> pBuffers) : doc{loop, backend, std::move(pBuffers)}
    {
        loop.SetTarget(CLoop::ETarget::Frame, &frame);
        loop.SetTimerTarget(&frame);
        doc.SetRunFinishedHook([this] { bCompleted = true; });
        doc.Midi().SetInPort(0);
        doc.Midi().SetOutPort(0);
    }
    ~CFuzzRig()
    {
        loop.SetTarget(CLoop::ETarget::Frame, nullptr);
        loop.SetTimerTarget(nullptr);
    }

    // Runs an installation pass of this script.
    void StartInstallation(const std::string& strScript)
    {
        doc.BeginRun(ERunKind::Installation);
        doc.m_bInstalling = 1;
        doc.m_strScript = strScript;
        doc.m_nScriptSize = static_cast<std::uint32_t>(strScript.size());
        doc.BeginScript();
    }

    // What the form and the frame do once they found the module's ports:
    // the probe, which runs the check pass of the embedded script.
    void StartProbe()
    {
        loop.Post(Cmd::RequestModelName);
    }

    // Runs until the condition holds or a number of loop steps has passed.
    bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds span, long nMaxSteps)
    {
        long nSteps = 0;
        return loop.RunUntil([&] { return condition() || ++nSteps > nMaxSteps; }, span) && condition();
    }

    CSimLoop loop;
    CModuleEmulator module;
    CVirtualMidiBackend backend{loop};
    CVirtualPort& port{backend.Plug("ZVK700 MIDI 1", module, {.latency = 2ms})};
    CTickFrame frame{loop};
    TDoc doc;
    bool bCompleted = false;  // the installation reached its normal end
};

// The engine buffers that the rigs of all inputs take in turn, made once.
inline std::shared_ptr<CTamrinDoc::SBuffers> SharedBuffers()
{
    static const auto pBuffers = std::make_shared<CTamrinDoc::SBuffers>();
    return pBuffers;
}

// An embedded image by its resource id.
inline std::span<const std::uint8_t> Image(int nId)
{
    return *FindResource("UPDATE_FILE", nId);
}

// Whether every byte programmed lies inside one of the ranges.
bool ProgramsOnlyInside(const CFlashMemory& flash, std::span<const CFlashMemory::SRange> ranges);

// Stops the fuzzer with a report when a property does not hold.
void Require(bool bHolds, const char* szWhat);
