// The device session: wait states and their ticks, the model name and the
// identity fallback, update mode, speed and device selection, the end of a
// run, and reopening the ports after a device change.

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"

namespace {

// Wait states: what the engine is waiting for.
enum EWait : std::int32_t {
    kWaitModelName = 1,
    kWaitUpdateModeOn = 2,
    kWaitUpBaudrate = 3,
    kWaitSelectDevice = 4,
    kWaitBaudrateReset = 10,
    kWaitUpdateModeOff = 9,
    kWaitCheckPassModeOn = 17,
};

constexpr std::int32_t kTicks = 10;
constexpr std::int32_t kCheckPassModeOnTicks = 6;

bool IsQuietWait(std::int32_t nState)
{
    return nState == 16 || nState == 17;
}

}  // namespace

void CTamrinDoc::ArmWait(std::int32_t nState, std::int32_t nTicks)
{
    m_nState = nState;
    m_nTimeout = nTicks;
    if (!PostCommand(Cmd::StopTick) || !PostCommand(Cmd::StartTick))
        m_nState = kIdle;
}

void CTamrinDoc::StopWait()
{
    PostCommand(Cmd::StopTick);
    m_nState = kIdle;
}

void CTamrinDoc::HaltRun(const std::string& strReason)
{
    m_strStatus = strReason;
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

void CTamrinDoc::SendModelNameRequest()
{
    SendRequest(BuildModelNameRequest());
}

void CTamrinDoc::OnRequestModelName()
{
    SendModelNameRequest();
    ArmWait(kWaitModelName, kTicks);
}

void CTamrinDoc::OnInstallStart()
{
    PostCommand(Cmd::RequestModelName);
    m_bInstalling = 1;
}

void CTamrinDoc::OnModelNameReply()
{
    if (m_nState != kWaitModelName)
        return;
    StopWait();
    if (m_bInstalling == 0 && m_nLinkState == 1) {
        m_nLinkState = 2;
        PostCommand(Cmd::ModelNameReceived);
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
    if (m_nState == kWaitModelName)
        SendModelNameRequest();
    if (IsQuietWait(m_nState)) {
        if (--m_nTimeout <= 0)
            m_nState = kIdle;
        return;
    }
    if (--m_nTimeout > 0)
        return;
    m_bTimedOut = 1;
    PostCommand(Cmd::StopTick);
    if (m_bInstalling == 0 && m_nLinkState == 1 && m_nState == kWaitModelName)
        SendRequest(BuildIdentityRequest());
    PostCommand(Cmd::RunFailed);
    m_nState = kIdle;
}

void CTamrinDoc::SendUpdateModeOn()
{
    SendRequest(BuildUpdateModeOn(m_strKeyword));
    if (IsCheckPass())
        ArmWait(kWaitCheckPassModeOn, kCheckPassModeOnTicks);
    else
        ArmWait(kWaitUpdateModeOn, kTicks);
}

void CTamrinDoc::UpdateModeOn()
{
    SendUpdateModeOn();
}

void CTamrinDoc::UpdateModeOff()
{
    SendRequest(BuildUpdateModeOff());
    if (!IsCheckPass())
        ArmWait(kWaitUpdateModeOff, kTicks);
}

void CTamrinDoc::UpBaudrate()
{
    SendRequest(BuildUpBaudrate());
    ArmWait(kWaitUpBaudrate, kTicks);
}

void CTamrinDoc::ResetBaudrate()
{
    SendRequest(BuildBaudrateReset());
    ArmWait(kWaitBaudrateReset, kTicks);
}

void CTamrinDoc::SelectDevice()
{
    SendRequest(BuildSelectDevice(static_cast<std::uint8_t>(m_nDevice)));
    ArmWait(kWaitSelectDevice, kTicks);
}

void CTamrinDoc::OnUpdateModeOnReply()
{
    if (m_nState != kWaitUpdateModeOn && m_nState != kWaitCheckPassModeOn)
        return;
    StopWait();
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnUpdateModeOffReply()
{
    if (m_nState != kWaitUpdateModeOff)
        return;
    StopWait();
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnSelectDeviceReply()
{
    if (CheckResult(TakeReply(), kWaitSelectDevice))
        PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnUpBaudrateReply()
{
    if (CheckResult(TakeReply(), kWaitUpBaudrate))
        PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnBaudrateResetReply()
{
    if (CheckResult(TakeReply(), kWaitBaudrateReset))
        PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnRunFinished()
{
    ResetSession();
    PostCommand(Cmd::ClearProgress);
    PostCommand(Cmd::UpdateEnded);
}

void CTamrinDoc::OnRunFailed()
{
    ResetSession();
    PostCommand(Cmd::ClearProgress);
    PostCommand(Cmd::UpdateEnded);
}

void CTamrinDoc::OnReopenPorts()
{
    m_nLinkState = 0;
    m_pMidi->ClosePorts();
    m_strInPortName.clear();
    m_strOutPortName.clear();
    m_loop.Pause(500);
    m_pMidi->ReopenPorts();
    m_strInPortName = m_pMidi->Backend().InputName(m_pMidi->m_nInPort).value_or("");
    m_strOutPortName = m_pMidi->Backend().OutputName(m_pMidi->m_nOutPort).value_or("");
    m_loop.Pause(1000);
    m_pMidi->SetSuspend(false);
    if (m_nState == kWaitUpdateModeOn)
        SendUpdateModeOn();
    if (m_nState == kWaitModelName) {
        PostCommand(Cmd::StopTick);
        OnRequestModelName();
    }
}
