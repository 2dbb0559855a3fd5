// The device session: wait states and their ticks, the model name and the
// identity fallback, update mode, speed and device selection, the end of a
// run, and reopening the ports after a device change.

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "engine/wait_states.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"
#include "protocol/model_table.h"

namespace {

bool IsQuietWait(std::int32_t nState)
{
    return nState == Wait::CheckPassUpload || nState == Wait::CheckPassModeOn;
}

}  // namespace

void CTamrinDoc::ArmWait(std::int32_t nState, std::int32_t nTicks)
{
    m_nState = nState;
    m_nTimeout = nTicks;
    m_bWaitAnswered = false;
    if (!PostCommand(Cmd::StopTick) || !PostCommand(Cmd::StartTick))
        m_nState = Wait::Idle;
}

void CTamrinDoc::StopWait()
{
    PostCommand(Cmd::StopTick);
    m_nState = Wait::Idle;
}

void CTamrinDoc::HaltRun(const std::string& strReason)
{
    m_strStatus = strReason;
    EndRun(ERunEnd::Halted, strReason.empty() ? kModuleErrorReason : strReason);
    // A halted installation ends like a timed-out one, so the form leaves its
    // busy state and shows why.
    if (m_bInstalling == 1) {
        ResetSession();
        PostCommand(Cmd::ClearProgress);
        PostCommand(Cmd::UpdateEnded);
    }
}

bool CTamrinDoc::CheckResult(std::span<const std::uint8_t> reply, std::int32_t nExpectedState)
{
    if (m_nState != nExpectedState)
        return false;
    StopWait();
    m_strStatus.clear();
    if (reply.size() > 7 && reply[7] == 0x01)
        return true;
    HaltRun(ResultText(reply));
    return false;
}

void CTamrinDoc::SendModelNameRequest(int nResend)
{
    SendRequest(BuildModelNameRequest(), {.eKind = ERequest::ModelName, .nResend = nResend});
}

void CTamrinDoc::OnRequestModelName()
{
    // The probe of a newly selected pair. A pair is asked once: whatever the
    // engine does with the pair now (a probe waiting, the module's versions
    // being read, an update) goes on undisturbed.
    if (m_nLinkState != 0 || !m_run.Ended())
        return;
    m_nLinkState = 1;
    m_strDeviceModel.clear();
    m_strIdentModel.clear();
    m_strIdentDisplay.clear();
    BeginRun(ERunKind::Probe);
    SendModelNameRequest();
    ArmWait(Wait::ModelName, Wait::kTicks);
}

void CTamrinDoc::OnInstallStart()
{
    // The form asks only for an identified module; a connection restart
    // since then has ended the update before it began.
    if (m_nLinkState != 2 || m_checkedPorts != std::pair{m_pMidi->m_nInPort, m_pMidi->m_nOutPort})
        return;
    BeginRun(ERunKind::Installation);
    m_bInstalling = 1;
    // Asked here rather than through the probe's command, so that no probe
    // can be taken for the installation's request or the reverse.
    SendModelNameRequest();
    ArmWait(Wait::ModelName, Wait::kTicks);
}

void CTamrinDoc::OnModelNameReply()
{
    const CBytes reply = TakeReply();
    if (m_nState != Wait::ModelName)
        return;
    StopWait();
    ParseModelReply(reply);
    if (IsProbing()) {
        m_nLinkState = 2;
        EndRun(ERunEnd::Completed);
        PostCommand(Cmd::ModelNameReceived);
        // The check pass switches update mode on: only ever in a module this
        // updater is made for.
        if (m_strDeviceModel != kSupportedModel) {
            PostCommand(Cmd::OtherModelAnswered);
            return;
        }
        BeginRun(ERunKind::CheckPass);
        LoadScript();
        BeginScript();
        return;
    }
    PostCommand(Cmd::ModelNameReceived);
    PostCommand(Cmd::LoadScript);
}

void CTamrinDoc::OnTick()
{
    if (m_nState < 1 || m_nState > 17)
        return;
    if (m_nState == Wait::ModelName) {
        const int nResend = Wait::kTicks - m_nTimeout + 1;
        SendModelNameRequest(nResend);
        // Asked once along with the first resend, a module running its
        // normal firmware says what it is while the pair is still asked.
        if (IsProbing() && nResend == 1)
            SendRequest(BuildIdentityRequest(), {.eKind = ERequest::Identity});
    }
    if (IsQuietWait(m_nState)) {
        if (--m_nTimeout <= 0) {
            if (m_pObserver)
                m_pObserver->OnWaitExpired(RequestOf(m_nState));
            m_nState = Wait::Idle;
            EndRun(ERunEnd::TimedOut);
        }
        return;
    }
    if (--m_nTimeout > 0)
        return;
    if (m_pObserver)
        m_pObserver->OnWaitExpired(RequestOf(m_nState));
    if (m_nState == Wait::UpdateModeOff && m_bInstalling == 1) {
        LeaveUpdateModeUnconfirmed();
        return;
    }
    m_bTimedOut = 1;
    EndRun(ERunEnd::TimedOut);
    PostCommand(Cmd::StopTick);
    // The model name went unanswered for the whole wait: only now does an
    // identity reply tell that the module runs its normal firmware.
    if (IsProbing() && m_strIdentModel == kSupportedModel)
        PostCommand(Cmd::NormalModeModule);
    PostCommand(Cmd::RunFailed);
    m_nState = Wait::Idle;
}

void CTamrinDoc::UpdateModeOn()
{
    SendRequest(BuildUpdateModeOn(m_strKeyword), {.eKind = ERequest::UpdateModeOn});
    if (IsCheckPass()) {
        m_bModeOnInCheckPass = true;
        ArmWait(Wait::CheckPassModeOn, Wait::kCheckPassModeOnTicks);
    } else {
        ArmWait(Wait::UpdateModeOn, Wait::kTicks);
    }
}

void CTamrinDoc::UpdateModeOff()
{
    SendRequest(BuildUpdateModeOff(), {.eKind = ERequest::UpdateModeOff});
    if (IsCheckPass())
        m_bModeOnInCheckPass = false;
    else
        ArmWait(Wait::UpdateModeOff, Wait::kTicks);
}

void CTamrinDoc::UpBaudrate()
{
    SendRequest(BuildUpBaudrate(), {.eKind = ERequest::UpBaudrate});
    ArmWait(Wait::UpBaudrate, Wait::kTicks);
}

void CTamrinDoc::ResetBaudrate()
{
    SendRequest(BuildBaudrateReset(), {.eKind = ERequest::BaudrateReset});
    ArmWait(Wait::BaudrateReset, Wait::kTicks);
}

void CTamrinDoc::SelectDevice()
{
    SendRequest(BuildSelectDevice(static_cast<std::uint8_t>(m_nDevice)),
                {.eKind = ERequest::SelectDevice, .nAddress = static_cast<std::uint32_t>(m_nDevice), .bAddress = true});
    ArmWait(Wait::SelectDevice, Wait::kTicks);
}

void CTamrinDoc::OnUpdateModeOnReply()
{
    if (m_nState != Wait::UpdateModeOn && m_nState != Wait::CheckPassModeOn)
        return;
    StopWait();
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnUpdateModeOffReply()
{
    const CBytes reply = TakeReply();
    if (m_nState != Wait::UpdateModeOff)
        return;
    if (reply.size() <= 7 || reply[7] != 0x01) {
        LeaveUpdateModeUnconfirmed();
        return;
    }
    StopWait();
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::LeaveUpdateModeUnconfirmed()
{
    // Every line before this one has been carried out, so the images are in
    // the module: the run goes on and ends as it would have, with a note.
    StopWait();
    m_run.bModeOffUnconfirmed = true;
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnSelectDeviceReply()
{
    if (CheckResult(TakeReply(), Wait::SelectDevice))
        PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnUpBaudrateReply()
{
    if (CheckResult(TakeReply(), Wait::UpBaudrate))
        PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnBaudrateResetReply()
{
    if (CheckResult(TakeReply(), Wait::BaudrateReset))
        PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnRunFinished()
{
    EndRun(ERunEnd::Completed);
    ResetSession();
    PostCommand(Cmd::ClearProgress);
    PostCommand(Cmd::UpdateEnded);
    if (m_onRunFinished)
        m_onRunFinished();
}

void CTamrinDoc::OnRunFailed()
{
    ResetSession();
    PostCommand(Cmd::ClearProgress);
    PostCommand(Cmd::UpdateEnded);
}

void CTamrinDoc::OnReopenPorts()
{
    // Only an installation goes on through the reopened ports; anything else
    // asked of the pair ends while they can still carry Update Mode Off.
    if (m_bInstalling == 0)
        LeavePair();
    m_nLinkState = 0;
    m_pMidi->ClosePorts();
    m_strInPortName.clear();
    m_strOutPortName.clear();
    PauseFor(500, "ports closed for reopening");
    // Nothing waits on the old ports: the search that follows a restart opens
    // the pair it selects, so reopening these first would only delay it.
    if (m_nState != Wait::UpdateModeOn && m_nState != Wait::ModelName) {
        m_pMidi->SetSuspend(false);
        return;
    }
    m_pMidi->ReopenPorts();
    m_strInPortName = m_pMidi->Backend().InputName(m_pMidi->m_nInPort).value_or("");
    m_strOutPortName = m_pMidi->Backend().OutputName(m_pMidi->m_nOutPort).value_or("");
    PauseFor(1000, "ports reopened");
    m_pMidi->SetSuspend(false);
    if (m_nState == Wait::UpdateModeOn)
        UpdateModeOn();
    if (m_nState == Wait::ModelName) {
        PostCommand(Cmd::StopTick);
        SendModelNameRequest();
        ArmWait(Wait::ModelName, Wait::kTicks);
    }
}
