#include "frontends/cli/update_session.h"

#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "platform/loop.h"
#include "protocol/model_table.h"
#include "frontends/cli/terminal_surface.h"
#include "ui/tamrin_view.h"

CUpdateSession::CUpdateSession(CLoop& loop, CTamrinApp& app, CTerminalSurface& surface, CConsole& console,
                               const CPortSetup& ports, const SCliOptions& options, bool bCanAsk)
    : m_loop(loop), m_app(app), m_surface(surface), m_console(console), m_ports(ports), m_options(options),
      m_bCanAsk(bCanAsk)
{
}

CUpdateSession::~CUpdateSession()
{
    m_console.Stop();
}

void CUpdateSession::Start()
{
    // The session tells of the logs, each thing once and in its place among
    // its own lines; the form would put them on line 3 whenever it polls.
    m_app.View().SetRunLogNotes(nullptr);
    m_surface.HoldBack(m_app.View().m_strModelName + " not found.");
    m_searchStart = std::chrono::steady_clock::now();
    m_console.Start(*this);
    TellOfLog(false);
}

bool CUpdateSession::HasDeviceVersion()
{
    // The form shows the version line from the moment it has this.
    const CTamrinView& view = m_app.View();
    return !view.m_strDeviceVersions[CTamrinView::kProgramFile].empty();
}

bool CUpdateSession::IsChecked()
{
    const SRunRecord& run = m_app.Doc().LastRun();
    return run.eKind == ERunKind::CheckPass && run.Ended();
}

bool CUpdateSession::IsReady()
{
    // Update is offered and the check pass has shown the versions.
    return m_surface.IsUpdateEnabled() && IsChecked();
}

void CUpdateSession::OnStep()
{
    // A question keeps its line to itself; the warning comes after the answer.
    if (m_eState != EState::Asking && m_eState != EState::AskingStop && m_eState != EState::Done) {
        if (CRunLog* pLog = m_app.RunLog())
            WarnOfLog(*pLog);
    }
    switch (m_eState) {
    case EState::Searching:
        // Another model answering is not the module answering.
        if (m_app.Doc().m_nLinkState == 2 && m_app.Doc().m_strDeviceModel == kSupportedModel)
            m_bAnswered = true;
        if (m_options.eMode == SCliOptions::EMode::Check) {
            // Only the version line counts: it is what --check is asked for.
            if (HasDeviceVersion() && IsChecked())
                Finish(EExit::Completed);
        } else if (IsReady()) {
            if (m_options.bYes || m_options.bDemo) {
                PressUpdate();
            } else {
                Ask("Write firmware " + m_app.View().m_strTargetVersion + " into the " +
                        m_app.View().m_strModelName + " now? [y/N] ",
                    EState::Asking);
            }
        }
        // The form stops asking a module whose version it could not read.
        if (m_eState == EState::Searching &&
            (m_app.View().LineText(0).ends_with(CTamrinView::kUnreadableSuffix) ||
             std::chrono::steady_clock::now() - m_searchStart >= std::chrono::seconds(m_options.nWaitSeconds)))
            GiveUp();
        break;
    case EState::Pressed:
        // A short update can start and end between two steps: its record
        // tells that the press was taken.
        if (m_app.View().LastUpdate()) {
            FinishUpdate();
        } else if (m_app.View().m_bBusy) {
            m_eState = EState::Updating;
        } else {
            // The module went away before the press was taken: look for it again.
            m_eState = EState::Searching;
            m_searchStart = std::chrono::steady_clock::now();
        }
        break;
    case EState::Updating:
    case EState::AskingStop:
        if (m_app.View().LastUpdate())
            FinishUpdate();
        break;
    case EState::Asking:
    case EState::Done:
        break;
    }
}

void CUpdateSession::FinishUpdate()
{
    const SRunRecord& run = *m_app.View().LastUpdate();
    const bool bCompleted = run.IsInstallation() && run.eEnd == ERunEnd::Completed;
    TellOfLog(!bCompleted);
    Finish(bCompleted ? EExit::Completed : EExit::Failed);
}

void CUpdateSession::WarnOfLog(CRunLog& log)
{
    if (const auto strWarning = log.TakeWarning())
        m_surface.Say("zvk-update: " + *strWarning, true);
}

void CUpdateSession::TellOfLog(bool bUpdateFailed)
{
    CRunLog* pLog = m_app.RunLog();
    if (!pLog)
        return;
    // What was handed to the log so far has been tried: its fate is known.
    pLog->Drain();
    WarnOfLog(*pLog);
    if (bUpdateFailed && !pLog->HasFailed()) {
        if (const std::string strNote = pLog->FailedUpdateNote(); !strNote.empty())
            m_surface.Say(strNote, true);
    }
}

void CUpdateSession::GiveUp()
{
    TellOfLog(false);
    const CTamrinView& view = m_app.View();
    if (view.LineText(0) == CTamrinView::kNormalModeText) {
        m_surface.Say("The ZVK700 runs its normal firmware: please start it up in the update mode.", true);
        Finish(EExit::NormalMode);
    } else if (m_bAnswered && !HasDeviceVersion()) {
        m_surface.Say("zvk-update: the " + view.m_strModelName + " answered, but its firmware version could not be read.",
                      true);
        Finish(EExit::Failed);
    } else {
        if (const auto strWhy = m_ports.UnavailableReason())
            m_surface.Say("zvk-update: " + *strWhy, true);
        m_surface.Say(view.m_strModelName + " not found.", true);
        Finish(EExit::NotFound);
    }
}

void CUpdateSession::PressUpdate()
{
    m_eState = EState::Pressed;
    m_loop.Post(Cmd::UpdateButton);
}

void CUpdateSession::Ask(const std::string& strQuestion, EState eState)
{
    m_surface.Ask(strQuestion);
    m_eState = eState;
    m_console.Listen(true);
}

void CUpdateSession::OnLine(const std::string& strLine)
{
    // The terminal echoed the answer's line end.
    m_surface.EndQuestion(true);
    std::string strAnswer = strLine;
    if (strAnswer.ends_with('\r'))
        strAnswer.pop_back();
    OnAnswer(strAnswer == "y" || strAnswer == "Y" || strAnswer == "yes" || strAnswer == "Yes");
}

void CUpdateSession::OnEndOfInput()
{
    // End of input answers no.
    m_surface.EndQuestion(false);
    OnAnswer(false);
}

void CUpdateSession::OnAnswer(bool bYes)
{
    if (m_eState == EState::Asking) {
        if (bYes) {
            PressUpdate();
        } else {
            m_surface.Say("Nothing written.", true);
            Finish(EExit::Failed);
        }
    } else if (m_eState == EState::AskingStop) {
        if (bYes) {
            SayStopped();
            Finish(EExit::Failed);
        } else {
            m_eState = EState::Updating;
        }
    }
}

void CUpdateSession::OnInterrupt()
{
    if (m_eState == EState::Updating && m_bCanAsk) {
        Ask("Stop the update? The ZVK700 stays in update mode and can be updated again. [y/N] ",
            EState::AskingStop);
        return;
    }
    if (m_eState == EState::Updating || m_eState == EState::AskingStop) {
        SayStopped();
        Finish(EExit::Failed);
        return;
    }
    m_surface.EndBar();
    Finish(EExit::Interrupted);
}

void CUpdateSession::SayStopped()
{
    m_surface.Say("Update stopped. The ZVK700 stays in update mode; run zvk-update again to finish.", true);
    // The log shows how far the update got.
    TellOfLog(true);
}

void CUpdateSession::Finish(EExit eExit)
{
    // A question left open ends its line.
    if (m_eState == EState::Asking || m_eState == EState::AskingStop)
        m_surface.EndQuestion(false);
    m_eState = EState::Done;
    m_console.Stop();
    m_surface.EndBar();
    m_loop.Quit(static_cast<int>(eExit));
}
