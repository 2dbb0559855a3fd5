#pragma once

#include "app/fine_timing_during_runs.h"
#include "app/run_log.h"
#include "app/run_observer_list.h"
#include "ui/port_pairing.h"
#include "ui/taskbar_progress.h"

#include <filesystem>
#include <memory>
#include <optional>

class CFormSurface;
class CInstanceLock;
class CLoop;
class CMainFrame;
class CMidiPortBackend;
class CSettings;
class CTamrinDoc;
class CTamrinView;
class CTaskbarSurface;
class CWindowSurface;

// The application object: the single-instance guard, the one engine, main
// frame and form wired to the loop and the MIDI ports, and the taskbar
// button's progress. The window, the command line and the tests all start
// this same object graph; they differ only in the surfaces they give it.
class CTamrinApp final : public CTaskbarProgress {
public:
    struct SParts {
        CLoop& loop;
        CMidiPortBackend& backend;
        CWindowSurface& window;
        CFormSurface& form;
        // Nothing where the desktop shows no progress on a taskbar button.
        CTaskbarSurface* pTaskbar = nullptr;
        // Where the single-instance lock lives; empty: the instance runs unguarded.
        std::filesystem::path lockDirectory{};
        // Where the runs are logged; empty: nowhere.
        SRunLogPlace runLog{};
        // Where the window remembers the ports the person chose, which are
        // tried first from then on; nothing: no choice is remembered.
        CSettings* pSettings = nullptr;
        // The ports the command line named: only they are tried.
        SPortChoice portChoice{};
    };

    // The lock's file name, the same for every program of the updater.
    static constexpr const char* kLockName = "hBroxHandle";

    explicit CTamrinApp(SParts parts);
    CTamrinApp(const CTamrinApp&) = delete;
    CTamrinApp& operator=(const CTamrinApp&) = delete;
    ~CTamrinApp() override;

    // Starts the program: false (and nothing created) when another instance
    // holds the guard. Otherwise the engine, frame and form exist, the first
    // port search has been made and the window is titled and shown.
    bool InitInstance();

    void SetTaskbarProgress(std::uint32_t nCompleted, std::uint32_t nTotal) override;
    void ReleaseTaskbar();

    // Valid after InitInstance returned true.
    CTamrinDoc& Doc() { return *m_pDoc; }
    CTamrinView& View() { return *m_pView; }
    CMainFrame& Frame() { return *m_pFrame; }
    // Nothing when the runs are not logged.
    CRunLog* RunLog() { return m_pRunLog.get(); }

private:
    SParts m_parts;
    std::unique_ptr<CInstanceLock> m_pLock;
    CTaskbarSurface* m_pTaskbarList = nullptr;
    // Outlive the engine, which reports to them.
    CRunObserverList m_runObservers;
    CFineTimingDuringRuns m_fineTiming;
    std::unique_ptr<CRunLog> m_pRunLog;
    std::unique_ptr<CTamrinDoc> m_pDoc;
    std::unique_ptr<CTamrinView> m_pView;
    std::unique_ptr<CMainFrame> m_pFrame;
};
