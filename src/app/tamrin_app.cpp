/*
 * Builds the program's parts, joins them and takes them down again. InitInstance first takes the
 * instance lock, then makes the engine, the form and the frame, each using those before it, and
 * attaches the observers and the port choice before the form's first update. After that the object
 * passes progress on to the taskbar until ReleaseTaskbar.
 */
#include "app/tamrin_app.h"

#include "app/main_frame.h"
#include "app/taskbar_surface.h"
#include "app/window_surface.h"
#include "engine/tamrin_doc.h"
#include "platform/instance_lock.h"
#include "platform/loop.h"
#include "platform/settings.h"
#include "ui/tamrin_view.h"

CTamrinApp::CTamrinApp(SParts parts) : m_parts(std::move(parts)) {}

// The frame goes first, then the form, then the engine, which closes the
// ports, and last the run log, which writes out what it was given.
CTamrinApp::~CTamrinApp()
{
    m_pFrame.reset();
    m_pView.reset();
    m_pDoc.reset();
}

bool CTamrinApp::InitInstance()
{
    // One atomic step: whoever holds the lock is the running instance.
    const std::filesystem::path lockPath =
        m_parts.lockDirectory.empty() ? std::filesystem::path() : m_parts.lockDirectory / kLockName;
    m_pLock = std::make_unique<CInstanceLock>(lockPath);
    // Leaves before the engine or a window exists, so a second instance never touches the ports.
    if (m_pLock->State() == CInstanceLock::EState::HeldElsewhere) {
        m_pLock.reset();
        return false;
    }

    m_pDoc = std::make_unique<CTamrinDoc>(m_parts.loop, m_parts.backend);
    m_pView = std::make_unique<CTamrinView>(m_parts.loop, *m_pDoc, m_parts.form, *this);
    m_pFrame = std::make_unique<CMainFrame>(m_parts.loop, *this, *m_pDoc, *m_pView, m_parts.window);
    m_runObservers.Add(m_fineTiming);
    if (!m_parts.runLog.Empty()) {
        m_pRunLog = std::make_unique<CRunLog>(m_parts.loop, m_parts.runLog);
        m_runObservers.Add(*m_pRunLog);
        m_pView->SetRunLogNotes(m_pRunLog.get());
    }
    m_pDoc->SetRunObserver(&m_runObservers);
    m_pFrame->OnCreate();
    // Stored settings win: m_parts.portChoice counts only when there are none. A stored choice
    // needs both names and is tried first, while a given one is the only one used.
    if (m_parts.pSettings) {
        m_pView->SetSettings(m_parts.pSettings);
        const auto strIn = m_parts.pSettings->Read(CTamrinView::kChosenInputKey);
        const auto strOut = m_parts.pSettings->Read(CTamrinView::kChosenOutputKey);
        if (strIn && strOut)
            m_pView->SetPortChoice({.strIn = *strIn, .strOut = *strOut, .bWholeNames = true}, EChoiceUse::TryFirst);
    } else if (!m_parts.portChoice.Empty()) {
        m_pView->SetPortChoice(m_parts.portChoice, EChoiceUse::Only);
    }
    m_pView->OnInitialUpdate();

    m_parts.window.SetTitle(m_pFrame->m_strFileDescription);
    m_pTaskbarList = m_parts.pTaskbar;
    m_parts.window.Show();
    return true;
}

void CTamrinApp::SetTaskbarProgress(std::uint32_t nCompleted, std::uint32_t nTotal)
{
    if (!m_pTaskbarList || !m_parts.loop.HasMainWindow())
        return;
    // Zero of zero means no progress to show; zero of 100 is a bar that has just begun.
    if (nCompleted == 0 && nTotal == 0) {
        m_pTaskbarList->SetProgressState(CTaskbarSurface::EState::NoProgress);
        return;
    }
    m_pTaskbarList->SetProgressState(CTaskbarSurface::EState::Normal);
    m_pTaskbarList->SetProgressValue(nCompleted, nTotal);
}

void CTamrinApp::ReleaseTaskbar()
{
    // The surface is not owned here, only forgotten; later calls of SetTaskbarProgress return at
    // once.
    m_pTaskbarList = nullptr;
}
