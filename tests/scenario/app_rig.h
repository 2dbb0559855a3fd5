#pragma once

// The whole application from program start, in virtual time: the object
// graph every program starts, on virtual MIDI ports with module emulators
// behind them and the device-list watcher that compares the port lists.
// The surfaces record what a person would see.

#include "app/main_frame.h"
#include "app/tamrin_app.h"
#include "app/taskbar_surface.h"
#include "app/window_surface.h"
#include "emulator/module_emulator.h"
#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_ctrl.h"
#include "midi/polling_device_watcher.h"
#include "platform/sim_loop.h"
#include "resources/resource_table.h"
#include "temp_directory.h"
#include "ui/form_surface.h"
#include "ui/tamrin_view.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// The form's window: what it shows now, and every text line 1 and 2 showed.
class CRecordingForm final : public CFormSurface {
public:
    explicit CRecordingForm(const CSimLoop& loop) : m_loop(loop) {}

    struct SLineChange {
        int nLine;
        std::string strText;
        std::chrono::milliseconds at;
    };

    void SetLine(int nLine, const std::string& strText) override
    {
        astrLines.at(static_cast<std::size_t>(nLine)) = strText;
        changes.push_back({nLine, strText, m_loop.Now()});
    }
    void SetLineTip(int nLine, const std::string& strTip) override
    {
        astrTips.at(static_cast<std::size_t>(nLine)) = strTip;
    }
    void EnableButton(EButton eButton, bool bEnable) override
    {
        (eButton == EButton::Update ? bUpdate : bClose) = bEnable;
        if (eButton == EButton::Update && bEnable)
            ++nUpdateEnables;
    }
    void SetFocus(EButton eButton) override { focus = eButton; }
    void SetProgressRange(int nLower, int nUpper) override { range = {nLower, nUpper}; }
    void SetProgressPos(int nPos) override { nBarPos = nPos; }
    void SetProgressStep(int nStep) override { nBarStep = nStep; }
    void SetProgressColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) override { color = {r, g, b}; }
    void EnableSystemClose(bool bEnable) override { bSystemClose = bEnable; }
    void ShowPortsButton(bool bShow) override { bPortsButton = bShow; }
    std::optional<SPortChoice> ChoosePorts(const SPortsOffer& offer) override
    {
        offers.push_back(offer);
        return chooserAnswer;
    }

    // The texts a line showed, in order, with when.
    std::vector<SLineChange> Changes(int nLine) const
    {
        std::vector<SLineChange> lineChanges;
        std::copy_if(changes.begin(), changes.end(), std::back_inserter(lineChanges),
                     [nLine](const SLineChange& c) { return c.nLine == nLine; });
        return lineChanges;
    }
    bool Showed(int nLine, const std::string& strText) const
    {
        return std::any_of(changes.begin(), changes.end(),
                           [&](const SLineChange& c) { return c.nLine == nLine && c.strText == strText; });
    }

    std::array<std::string, 3> astrLines{};
    std::array<std::string, 3> astrTips{};
    bool bUpdate = true;
    int nUpdateEnables = 0;
    bool bClose = true;
    bool bSystemClose = true;
    bool bPortsButton = false;
    // What the port chooser was offered, and what the person picks in it.
    std::vector<SPortsOffer> offers;
    std::optional<SPortChoice> chooserAnswer;
    EButton focus = EButton::Close;
    std::pair<int, int> range{0, 100};
    int nBarPos = 0;
    int nBarStep = 10;
    std::array<int, 3> color{};
    std::vector<SLineChange> changes;

private:
    const CSimLoop& m_loop;
};

class CRecordingWindow final : public CWindowSurface {
public:
    void SetTitle(const std::string& strTitle) override { m_strTitle = strTitle; }
    void Show() override { m_bShown = true; }
    void Destroy() override { m_bDestroyed = true; }

    std::string m_strTitle;
    bool m_bShown = false;
    bool m_bDestroyed = false;
};

class CRecordingTaskbar final : public CTaskbarSurface {
public:
    struct SCall {
        EState eState;
        std::uint64_t nCompleted, nTotal;  // for a value; 0 for a state
        bool operator==(const SCall&) const = default;
    };

    void SetProgressState(EState eState) override { calls.push_back({eState, 0, 0}); }
    void SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal) override
    {
        calls.push_back({EState::Normal, nCompleted, nTotal});
    }

    std::vector<SCall> calls;
};

// Stands in a loop target's slot, counts the commands offered to it and
// passes them on.
class CCommandSpy final : public CCommandTarget {
public:
    explicit CCommandSpy(CCommandTarget& target) : m_target(target) {}

    bool OnCommand(std::uint32_t nCommand, std::intptr_t lParam) override
    {
        const bool bHandled = m_target.OnCommand(nCommand, lParam);
        if (bHandled) {
            ++m_counts[nCommand];
            if (m_afterEach)
                m_afterEach(nCommand);
        }
        return bHandled;
    }
    // Called after each command the target handled, inside the handler's turn.
    void AfterEach(std::function<void(std::uint32_t)> afterEach) { m_afterEach = std::move(afterEach); }
    int Count(std::uint32_t nCommand) const
    {
        const auto it = m_counts.find(nCommand);
        return it == m_counts.end() ? 0 : it->second;
    }

private:
    CCommandTarget& m_target;
    std::map<std::uint32_t, int> m_counts;
    std::function<void(std::uint32_t)> m_afterEach;
};

// The program around the application: loop, ports, surfaces, the watcher.
// Ports are plugged by the test before Start, which is program start.
class CAppRig {
    // Devices outlive the ports they are plugged into.
    std::vector<std::unique_ptr<CModuleEmulator>> m_apModules;

public:
    static constexpr const char* kModulePort = "ZVK700 MIDI 1";

    CAppRig() = default;
    ~CAppRig() { Stop(); }

    // A module behind a port pair of this name, listed now.
    CModuleEmulator& PlugModule(const std::string& strName = kModulePort, SEmulatorConfig config = {},
                                SFaultPlan faults = {})
    {
        auto& pModule = m_apModules.emplace_back(std::make_unique<CModuleEmulator>(std::move(config), std::move(faults)));
        CVirtualPort& port = backend.Plug(strName, *pModule, {.latency = 2ms});
        m_ports[strName] = &port;
        return *pModule;
    }
    // The same module plugged in again (after its port was unplugged).
    void Replug(CModuleEmulator& module, const std::string& strName = kModulePort)
    {
        m_ports[strName] = &backend.Plug(strName, module, {.latency = 2ms});
    }
    CVirtualPort& Port(const std::string& strName) { return *m_ports.at(strName); }

    // Program start: false when the single-instance guard refused it.
    bool Start(std::filesystem::path lockDirectory = {})
    {
        if (lockDirectory.empty())
            lockDirectory = m_lockDirectory.Path();
        m_pApp = std::make_unique<CTamrinApp>(CTamrinApp::SParts{
            .loop = loop, .backend = backend, .window = window, .form = form, .pTaskbar = &taskbar,
            .lockDirectory = lockDirectory, .runLog = runLog, .pSettings = pSettings, .portChoice = portChoice});
        if (!m_pApp->InitInstance())
            return false;
        m_pFormSpy = std::make_unique<CCommandSpy>(m_pApp->View());
        m_pEngineSpy = std::make_unique<CCommandSpy>(m_pApp->Doc());
        loop.SetTarget(CLoop::ETarget::Form, m_pFormSpy.get());
        loop.SetTarget(CLoop::ETarget::Engine, m_pEngineSpy.get());
        m_pWatcher = std::make_unique<CPollingDeviceWatcher>(loop, loop, backend);
        return true;
    }

    // Program end: the watcher, then the application.
    void Stop()
    {
        m_pWatcher.reset();
        if (m_pApp && m_pFormSpy) {
            loop.SetTarget(CLoop::ETarget::Form, &m_pApp->View());
            loop.SetTarget(CLoop::ETarget::Engine, &m_pApp->Doc());
        }
        m_pApp.reset();
        m_pFormSpy.reset();
        m_pEngineSpy.reset();
    }

    CTamrinApp& App() { return *m_pApp; }
    CTamrinDoc& Doc() { return m_pApp->Doc(); }
    CTamrinView& View() { return m_pApp->View(); }
    CMainFrame& Frame() { return m_pApp->Frame(); }
    const CCommandSpy& FormCommands() const { return *m_pFormSpy; }
    const CCommandSpy& EngineCommands() const { return *m_pEngineSpy; }
    CCommandSpy& EngineCommands() { return *m_pEngineSpy; }

    // Runs until line 1 shows the version line and the poll offers Update.
    bool RunUntilReady(std::chrono::milliseconds limit = 10s)
    {
        return loop.RunUntil([&] { return form.astrLines[0] == "Ver 1.20 --> 1.30" && form.bUpdate; }, limit);
    }

    // Presses Update and runs until the update has ended (busy over).
    bool PressUpdateAndRun(std::chrono::milliseconds limit = 30min)
    {
        loop.Post(Cmd::UpdateButton);
        loop.RunPending();
        return loop.RunUntil([&] { return View().m_bBusy == 0; }, limit);
    }

    static std::span<const std::uint8_t> Image(int nId) { return *FindResource("UPDATE_FILE", nId); }

    static CBytes MemoryOf(const CModuleEmulator& module)
    {
        const CFlashMemory flash = module.Flash();
        return CBytes(flash.Content().begin(), flash.Content().end());
    }

    // The module's memory after a complete update from this initial content.
    static CBytes Updated(CBytes memory)
    {
        const auto write = [&memory](std::uint32_t nAddress, std::span<const std::uint8_t> image) {
            std::copy(image.begin(), image.end(), memory.begin() + nAddress);
        };
        write(0x3A0000, Image(175));
        write(0x020000, Image(170));
        return memory;
    }

    CSimLoop loop;
    CVirtualMidiBackend backend{loop};
    CRecordingForm form{loop};
    CRecordingWindow window;
    CRecordingTaskbar taskbar;
    // Where the program logs its runs; set before Start. Nowhere unless a test asks.
    SRunLogPlace runLog{};
    // The window's remembered ports, or the command line's; set before Start.
    CSettings* pSettings = nullptr;
    SPortChoice portChoice{};

private:
    CTempDirectory m_lockDirectory;
    std::map<std::string, CVirtualPort*> m_ports;
    std::unique_ptr<CTamrinApp> m_pApp;
    std::unique_ptr<CCommandSpy> m_pFormSpy;
    std::unique_ptr<CCommandSpy> m_pEngineSpy;
    std::unique_ptr<CPollingDeviceWatcher> m_pWatcher;
};
