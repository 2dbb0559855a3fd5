// The updater form: the Update and Close buttons and what the engine's
// display commands show.

#include "ui/tamrin_view.h"

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"
#include "protocol/model_table.h"
#include "ui/run_log_notes.h"
#include "ui/taskbar_progress.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kUpdatingText = "Updating ...";
constexpr const char* kCompletedText = "Completed.";
constexpr const char* kFailedPrefix = "Update failed: ";
constexpr const char* kNoAnswerReason = "no answer from the module";
constexpr const char* kModeOffNote =
    "The ZVK700 did not confirm leaving update mode: switch it off and on to start the new firmware.";
// Written first by the install script: the progress range covers it and the program area.
constexpr std::int32_t kFirstWrittenFile = 5;

// A reason as one line: white space and control characters become single blanks.
std::string OneLine(const std::string& strText)
{
    // Example: "\tport\r\n busy \n" gives "port busy". The leading tab is dropped because strLine
    // is still empty, a run of blanks adds one space, and the space left at the end is removed
    // below.
    std::string strLine;
    for (const char c : strText) {
        // The casts matter: isspace and iscntrl are undefined for negative values, which a plain
        // char can hold for bytes above 127.
        const bool bBlank = std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c));
        if (!bBlank)
            strLine += c;
        else if (!strLine.empty() && strLine.back() != ' ')
            strLine += ' ';
    }
    if (!strLine.empty() && strLine.back() == ' ')
        strLine.pop_back();
    return strLine;
}

}  // namespace

CTamrinView::CTamrinView(CLoop& loop, CTamrinDoc& doc, CFormSurface& surface, CTaskbarProgress& taskbar)
    : m_loop(loop), m_doc(doc), m_surface(surface), m_taskbar(taskbar)
{
    m_loop.SetTarget(CLoop::ETarget::Form, this);
}

CTamrinView::~CTamrinView()
{
    // The loop must not keep a pointer to a form that is gone.
    m_loop.SetTarget(CLoop::ETarget::Form, nullptr);
}

// Returns true for a command the form has dealt with, which includes an outdated one it drops, and
// false for one it does not know. lParam serves only to tell whether the engine's conclusion
// belongs to the current work.
bool CTamrinView::OnCommand(std::uint32_t nCommand, std::intptr_t lParam)
{
    // What the engine concluded of a pair given up since tells nothing now.
    if ((nCommand == Cmd::NormalModeModule || nCommand == Cmd::OtherModelAnswered) && !m_doc.IsCurrentWork(lParam))
        return true;
    switch (nCommand) {
    case Cmd::Poll: OnPoll(); break;
    case Cmd::SearchPorts: OnSearchPorts(); break;
    case Cmd::StartPolling: OnStartPolling(); break;
    case Cmd::VersionsRead: OnAreaChecked(); break;
    case Cmd::NormalModeModule: OnNormalMode(); break;
    case Cmd::OtherModelAnswered: OnOtherModel(); break;
    case Cmd::UpdateButton: OnUpdateButton(); break;
    case Cmd::CloseButton: OnCloseButton(); break;
    case Cmd::PortsButton: OnPortsButton(); break;
    case Cmd::UpdateEnded: OnUpdateEnded(); break;
    case Cmd::ClearProgress: OnClearProgress(); break;
    case Cmd::ModelNameReceived: OnIdentified(); break;
    case Cmd::AreaWriting: OnAreaUpdateStart(); break;
    case Cmd::AreaWritten: OnAreaUpdateDone(); break;
    case Cmd::ImageOpened: OnTargetVersion(); break;
    case Cmd::Progress: OnProgressStep(); break;
    default: return false;
    }
    return true;
}

void CTamrinView::OnInitialUpdate()
{
    OnSearchPorts();
    // The disabling comes after the search, so Update starts out disabled whatever the search did
    // to the button.
    m_surface.SetFocus(CFormSurface::EButton::Update);
    m_surface.EnableButton(CFormSurface::EButton::Update, false);
}

// ---- Buttons ------------------------------------------------------------------------

void CTamrinView::OnUpdateButton()
{
    if (m_bBusy)
        return;
    const CMMidiCtrl& midi = m_doc.Midi();
    if (midi.m_bInOpenFailed == 1 || midi.m_bOutOpenFailed == 1)
        return;
    // Done before the readiness check, so a press that starts nothing still removes the bar left
    // by the previous update.
    OnClearProgress();
    if (!IsModuleReady())
        return;
    SetLine(0, VersionLine());
    // How the last update ended is news no longer; who else sends into the
    // port is, once more, just before writing.
    ClearOutcome();
    ShowWritersNote();
    m_surface.EnableButton(CFormSurface::EButton::Update, false);
    m_surface.EnableButton(CFormSurface::EButton::Close, false);
    // Emptied here so that LastUpdate() does not report the previous run while this one is going
    // on.
    m_lastUpdate.reset();
    if (m_loop.HasMainWindow()) {
        EnableSystemClose(false);
        m_loop.Post(Cmd::InstallStart);
    }
    // While this is set, another press of Update returns at the top and Close does nothing. It
    // also tells OnUpdateEnded that the run was started by the user.
    m_bBusy = 1;
}

void CTamrinView::OnCloseButton()
{
    if (m_bBusy == 0)
        m_loop.Post(Cmd::CloseWindow);
}

void CTamrinView::OnUpdateEnded()
{
    // Other runs, such as the search and the check pass, end here too. With m_bBusy at 0 they
    // leave the last update's record and its outcome lines alone.
    if (m_bBusy) {
        m_lastUpdate = m_doc.LastRun();
        ShowUpdateOutcome();
    }
    m_surface.EnableButton(CFormSurface::EButton::Close, true);
    EnableSystemClose(true);
    m_bBusy = 0;
    m_strCurrentArea.clear();
}

void CTamrinView::ShowUpdateOutcome()
{
    // Needs a record in m_lastUpdate; OnUpdateEnded stores it just before the call.
    const SRunRecord& run = *m_lastUpdate;
    if (run.IsInstallation() && run.eEnd == ERunEnd::Completed) {
        SetLine(1, kCompletedText);
        if (run.bModeOffUnconfirmed)
            SetNote(ENote::ModeOff, kModeOffNote);
        return;
    }
    // A timeout gets its fixed wording whatever reason was recorded. A recorded reason of nothing
    // but white space, such as "\r\n", shrinks to an empty string and takes the fallback below, so
    // the prefix is not left without a reason.
    std::string strReason = run.eEnd == ERunEnd::TimedOut ? kNoAnswerReason : OneLine(run.strReason);
    if (strReason.empty())
        strReason = kConnectionResetReason;
    SetLine(1, kFailedPrefix + strReason);
    if (m_pLogNotes) {
        // The failure line keeps naming its log when line 3 has something
        // more urgent to tell.
        const std::string strLogNote = m_pLogNotes->FailedUpdateNote();
        SetNote(ENote::Log, strLogNote);
        m_surface.SetLineTip(1, strLogNote);
    }
}

// ---- Progress -----------------------------------------------------------------------

void CTamrinView::OnClearProgress()
{
    SetProgressPos(0);
    m_nProgressPos = 0;
    m_nProgressTotal = 0;
    // A total of 0 removes the bar from the taskbar button instead of showing an empty one.
    SetTaskbarProgress(0, 0);
}

void CTamrinView::OnAreaUpdateStart()
{
    // The engine's current file is used as an index below, so a number outside the slots ends the
    // method before anything is shown.
    const std::int32_t n = m_doc.m_nCurrentFile;
    if (n < 0 || n >= CTamrinDoc::kSlotCount)
        return;
    m_strCurrentArea = m_doc.m_files[static_cast<std::size_t>(n)].strArea;
    // The range is set up only for the first written file. The program area that follows carries
    // on along the same bar, so resetting for each area would make the bar jump back.
    if (n == kFirstWrittenFile) {
        const std::uint32_t nTotal =
            m_doc.m_files[kFirstWrittenFile].nSize + m_doc.m_files[kProgramFile].nSize;
        // About 5 % headroom over the bytes to send.
        m_progress.nLower = 0;
        // Example: areas of 20000 and 80000 bytes give nTotal 100000 and an upper end of 100000 +
        // 5000 + 1 = 105001. The final 1 keeps the range from being empty when both sizes are 0.
        m_progress.nUpper = static_cast<int>(nTotal + nTotal / 20 + 1);
        m_surface.SetProgressRange(m_progress.nLower, m_progress.nUpper);
        m_surface.SetProgressColor(67, 87, 60);
        m_surface.SetProgressStep(1);
        // Must follow the new range, because SetProgressPos clamps to the limits held in
        // m_progress.
        SetProgressPos(0);
        m_nProgressTotal = nTotal;
        m_nProgressPos = 0;
        // The taskbar gets the plain byte total without the headroom, so the same bytes fill it
        // further than the form's bar.
        SetTaskbarProgress(0, nTotal);
    }
    SetLine(0, VersionLine());
    SetLine(1, kUpdatingText);
    EnableSystemClose(false);
}

void CTamrinView::OnProgressStep()
{
    if (m_doc.m_bUploading == 1)
        return;
    // Two positions advance by the same block: the form's bar stops at its upper end, while
    // m_nProgressPos keeps the plain byte count for the taskbar.
    SetProgressPos(m_progress.nPos + static_cast<int>(m_doc.m_nBlockBytes));
    m_nProgressPos += m_doc.m_nBlockBytes;
    SetTaskbarProgress(m_nProgressPos, m_nProgressTotal);
}

void CTamrinView::OnAreaUpdateDone()
{
    m_strCurrentArea.clear();
    SetLine(0, VersionLine());
    if (m_doc.m_nCurrentFile == kProgramFile) {
        SetLine(1, kCompletedText);
        EnableSystemClose(true);
    }
    m_loop.Pause(30);
}

// ---- Versions and identification ------------------------------------------------------

void CTamrinView::OnTargetVersion()
{
    m_strTargetVersion = m_doc.m_files[kProgramFile].strVersion;
}

void CTamrinView::OnAreaChecked()
{
    const std::uint32_t n = m_doc.m_nCheckFile;
    const std::string& strVersion = m_doc.m_strDeviceVersion;
    // A version that could not be read is not recorded: Update waits for one.
    if (n < kDeviceVersionSlots && !strVersion.empty()) {
        // The device reports digits without a point: "120" becomes "1." + "20" = "1.20", a lone
        // "1" becomes "1.", and anything after the third character is dropped.
        std::string strShown = strVersion.substr(0, 1) + ".";
        if (strVersion.size() > 1)
            strShown += strVersion.substr(1, 2);
        m_strDeviceVersions[n] = strShown;
    }
    // The line shows the program area's version, so it waits until that is known.
    if (m_doc.m_strDeviceModel.starts_with(kSupportedModel) && !m_strDeviceVersions[kProgramFile].empty()) {
        SetLine(0, VersionLine());
        // Before the person is offered Update.
        ShowWritersNote();
    }
}

void CTamrinView::OnNormalMode()
{
    m_doc.m_nDeviceMode = 1;
    // Asked again on every search, the module says it again: the line stays as it is.
    if (LineText(0) != kNormalModeText)
        SetLine(0, std::string(kNormalModeText));
}

void CTamrinView::OnOtherModel()
{
    // The display name is preferred and the plain model name is the substitute. OneLine keeps
    // stray control characters out of the line; if nothing printable remains, the line stays as it
    // was.
    const std::string strModel = OneLine(m_doc.m_strModelDisplay.empty() ? m_doc.m_strDeviceModel
                                                                         : m_doc.m_strModelDisplay);
    if (strModel.empty())
        return;
    const std::string strText = strModel + std::string(kNotSupportedSuffix);
    if (LineText(0) != strText)
        SetLine(0, strText);
}

void CTamrinView::OnIdentified()
{
    m_doc.m_nDeviceMode = 2;
}

std::string CTamrinView::VersionLine() const
{
    return "Ver " + m_strDeviceVersions[kProgramFile] + " --> " + m_strTargetVersion;
}

// ---- Controls ---------------------------------------------------------------------------

void CTamrinView::SetLine(int nLine, const std::string& strText)
{
    // at() throws for a line outside 0 to 2 before the surface is touched. The stored copy is what
    // LineText returns and what callers compare with to avoid setting the same text again.
    m_astrLines.at(static_cast<std::size_t>(nLine)) = strText;
    m_surface.SetLine(nLine, strText);
}

void CTamrinView::ClearOutcome()
{
    SetLine(1, "");
    m_surface.SetLineTip(1, "");
    // Port and Writers are left out on purpose: they describe the port as it is now, not how the
    // last update ended, so they stay until their own conditions change.
    for (const ENote eNote : {ENote::ModeOff, ENote::LogWarning, ENote::Log})
        SetNote(eNote, "");
}

void CTamrinView::SetNote(ENote eNote, const std::string& strText)
{
    m_astrNotes[static_cast<std::size_t>(eNote)] = strText;
    const auto it = std::find_if(m_astrNotes.begin(), m_astrNotes.end(),
                                 [](const std::string& strNote) { return !strNote.empty(); });
    const std::string strShown = it == m_astrNotes.end() ? std::string() : *it;
    if (LineText(2) != strShown)
        SetLine(2, strShown);
}

void CTamrinView::EnableSystemClose(bool bEnable)
{
    if (m_loop.HasMainWindow())
        m_surface.EnableSystemClose(bEnable);
}

void CTamrinView::SetProgressPos(int nPos)
{
    // clamp needs nLower not above nUpper, which holds for the initial 0 to 100 and for the range
    // OnAreaUpdateStart sets.
    m_progress.nPos = std::clamp(nPos, m_progress.nLower, m_progress.nUpper);
    m_surface.SetProgressPos(m_progress.nPos);
}

void CTamrinView::SetTaskbarProgress(std::uint32_t nCompleted, std::uint32_t nTotal)
{
    if (m_loop.HasMainWindow())
        m_taskbar.SetTaskbarProgress(nCompleted, nTotal);
}
