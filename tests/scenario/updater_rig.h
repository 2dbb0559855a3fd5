#pragma once

// The engine, its MIDI controller on a virtual port and the module emulator
// behind it, all in virtual time, with the frame's tick timer and a form that
// counts what it is told.

#include "emulator/module_emulator.h"
#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_ctrl.h"
#include "platform/sim_loop.h"
#include "resources/resource_table.h"
#include "run_starting_doc.h"
#include "tick_frame.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Lists the form's commands and counts them, and adds up the bytes of the
// progress steps as the form does.
class CFormCounter final : public CCommandTarget {
public:
    // The engine whose step sizes the progress steps carry.
    void ReadStepsFrom(const CTamrinDoc& doc) { m_pDoc = &doc; }

    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        static constexpr std::uint32_t kFormCommands[] = {
            Cmd::ModelNameReceived, Cmd::ClearProgress, Cmd::UpdateEnded,    Cmd::Progress,
            Cmd::AreaWritten,       Cmd::ImageOpened,   Cmd::AreaWriting,    Cmd::VersionsRead,
            Cmd::NormalModeModule,
        };
        if (std::find(std::begin(kFormCommands), std::end(kFormCommands), nCommand) == std::end(kFormCommands))
            return false;
        ++m_counts[nCommand];
        if (nCommand == Cmd::Progress && m_pDoc && m_pDoc->m_bUploading == 0)
            m_nProgressBytes += m_pDoc->m_nBlockBytes;
        return true;
    }

    std::uint64_t ProgressBytes() const { return m_nProgressBytes; }

    int Count(std::uint32_t nCommand) const
    {
        const auto it = m_counts.find(nCommand);
        return it == m_counts.end() ? 0 : it->second;
    }

private:
    std::map<std::uint32_t, int> m_counts;
    const CTamrinDoc* m_pDoc = nullptr;
    std::uint64_t m_nProgressBytes = 0;
};

// Sits between the port and the module and keeps every message the program
// sent, with the virtual instant it arrived.
class CTracingDevice final : public CVirtualDevice {
public:
    CTracingDevice(CVirtualDevice& device, const CSimLoop& loop) : m_device(device), m_loop(loop) {}

    void Attach(CVirtualDeviceLink& link) override { m_device.Attach(link); }
    void OnMessage(std::span<const std::uint8_t> message) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_sent.push_back({CBytes(message.begin(), message.end()), m_loop.Now()});
        }
        m_device.OnMessage(message);
    }

    struct SSent {
        CBytes message;
        std::chrono::milliseconds at;
    };

    std::vector<SSent> Sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    // Messages of one request code (bytes 5 and 6 of an update request).
    std::vector<SSent> Sent(std::uint8_t nGroup, std::uint8_t nOperation) const
    {
        std::vector<SSent> matching;
        for (const SSent& sent : Sent()) {
            if (sent.message.size() > 6 && sent.message[1] == 0x43 && sent.message[5] == nGroup &&
                sent.message[6] == nOperation)
                matching.push_back(sent);
        }
        return matching;
    }

private:
    CVirtualDevice& m_device;
    const CSimLoop& m_loop;
    mutable std::mutex m_mutex;
    std::vector<SSent> m_sent;
};

struct SRigOptions {
    SEmulatorConfig module{};
    SFaultPlan faults{};
    SVirtualPortOptions port{.latency = 2ms};
};

class CUpdaterRig {
public:
    explicit CUpdaterRig(SRigOptions options = {})
        : module(options.module, options.faults), trace(module, loop)
    {
        form.ReadStepsFrom(doc);
        loop.SetTarget(CLoop::ETarget::Form, &form);
        loop.SetTarget(CLoop::ETarget::Frame, &frame);
        loop.SetTimerTarget(&frame);
        backend.Plug("ZVK700 MIDI 1", trace, options.port);
        const CFlashMemory flash = module.Flash();
        initialMemory.assign(flash.Content().begin(), flash.Content().end());
    }

    ~CUpdaterRig()
    {
        loop.SetTarget(CLoop::ETarget::Form, nullptr);
        loop.SetTarget(CLoop::ETarget::Frame, nullptr);
        loop.SetTimerTarget(nullptr);
    }

    // What the form and the frame do when they have found the module's ports.
    void ConnectAndProbe()
    {
        doc.Midi().SetInPort(0);
        doc.Midi().SetOutPort(0);
        loop.Post(Cmd::RequestModelName);
    }

    // Probes and lets the check pass run to its end.
    void RunCheckPass()
    {
        ConnectAndProbe();
        loop.RunFor(60s);
    }

    // The Update button; runs until the form hears that the update ended.
    bool RunInstallation(std::chrono::milliseconds limit = 30min)
    {
        loop.Post(Cmd::InstallStart);
        return loop.RunUntil([&] { return form.Count(Cmd::UpdateEnded) > 0; }, limit);
    }

    // Runs an installation pass of a script of the test's own.
    bool RunInstallationScript(const std::string& strScript, std::chrono::milliseconds limit = 30min)
    {
        doc.Midi().SetInPort(0);
        doc.Midi().SetOutPort(0);
        doc.BeginRun(ERunKind::Installation);
        doc.m_bInstalling = 1;
        doc.m_strScript = strScript;
        doc.m_nScriptSize = static_cast<std::uint32_t>(strScript.size());
        doc.BeginScript();
        return loop.RunUntil([&] { return form.Count(Cmd::UpdateEnded) > 0; }, limit);
    }

    static std::span<const std::uint8_t> Image(int nId) { return *FindResource("UPDATE_FILE", nId); }

    // Module memory expected after writing the image at the address.
    CBytes Expected(std::initializer_list<std::pair<std::uint32_t, std::span<const std::uint8_t>>> writes) const
    {
        CBytes expected = initialMemory;
        for (const auto& [nAddress, data] : writes)
            std::copy(data.begin(), data.end(), expected.begin() + nAddress);
        return expected;
    }

    CSimLoop loop;
    CModuleEmulator module;
    CTracingDevice trace;
    CVirtualMidiBackend backend{loop};
    CTickFrame frame{loop};
    CFormCounter form;
    CRunStartingDoc doc{loop, backend};
    CBytes initialMemory;
};
