// Sending requests, cutting received bytes into messages and routing each
// message to its handler.

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "engine/wait_states.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"
#include "protocol/model_table.h"

namespace {

// Replies whose handlers read the reply's bytes (a result byte, a text or
// upload data); the other replies are acted on by their command alone.
bool HandlerReadsReply(std::uint32_t nCommand)
{
    switch (nCommand) {
    case Cmd::ModelNameReply:
    case Cmd::SelectDeviceReply:
    case Cmd::SelectBlockReply:
    case Cmd::DownloadReply:
    case Cmd::UploadData:
    case Cmd::WriteBlockReply:
    case Cmd::CheckSumReply:
    case Cmd::UpBaudrateReply:
    case Cmd::BaudrateResetReply:
    case Cmd::UpdateModeOffReply:
        return true;
    default:
        return false;
    }
}

// The reply command that the wait state asks for; 0 when it asks for none.
std::uint32_t AwaitedReply(std::int32_t nState)
{
    switch (nState) {
    case Wait::ModelName: return Cmd::ModelNameReply;
    case Wait::UpdateModeOn:
    case Wait::CheckPassModeOn: return Cmd::UpdateModeOnReply;
    case Wait::UpBaudrate: return Cmd::UpBaudrateReply;
    case Wait::SelectDevice: return Cmd::SelectDeviceReply;
    case Wait::SelectBlock: return Cmd::SelectBlockReply;
    case Wait::Download: return Cmd::DownloadReply;
    case Wait::WriteBlock: return Cmd::WriteBlockReply;
    case Wait::CheckSum: return Cmd::CheckSumReply;
    case Wait::UpdateModeOff: return Cmd::UpdateModeOffReply;
    case Wait::BaudrateReset: return Cmd::BaudrateResetReply;
    case Wait::Upload:
    case Wait::CheckPassUpload: return Cmd::UploadData;
    default: return 0;
    }
}

bool IsWritingRequest(ERequest eKind)
{
    switch (eKind) {
    case ERequest::UpBaudrate:
    case ERequest::BaudrateReset:
    case ERequest::SelectDevice:
    case ERequest::SelectBlock:
    case ERequest::Download:
    case ERequest::WriteBlock:
    case ERequest::CheckSum:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool CTamrinDoc::MayWrite() const
{
    return m_run.eKind == ERunKind::Installation && !m_run.Ended() && m_bInstalling == 1 &&
           m_runPorts == std::pair{m_pMidi->m_nInPort, m_pMidi->m_nOutPort};
}

void CTamrinDoc::SendRequest(std::span<const std::uint8_t> message, const SRequestNote& note)
{
    if (IsWritingRequest(note.eKind) && !MayWrite())
        return;
    m_pMidi->SendSysEx(message);
    if (m_pObserver)
        m_pObserver->OnRequestSent(note);
}

ERequest CTamrinDoc::RequestOf(std::int32_t nState)
{
    switch (nState) {
    case Wait::ModelName: return ERequest::ModelName;
    case Wait::UpdateModeOn:
    case Wait::CheckPassModeOn: return ERequest::UpdateModeOn;
    case Wait::UpBaudrate: return ERequest::UpBaudrate;
    case Wait::SelectDevice: return ERequest::SelectDevice;
    case Wait::SelectBlock: return ERequest::SelectBlock;
    case Wait::Download: return ERequest::Download;
    case Wait::WriteBlock: return ERequest::WriteBlock;
    case Wait::CheckSum: return ERequest::CheckSum;
    case Wait::UpdateModeOff: return ERequest::UpdateModeOff;
    case Wait::BaudrateReset: return ERequest::BaudrateReset;
    default: return ERequest::Upload;
    }
}

void CTamrinDoc::PauseFor(int nMs, std::string_view strWhy)
{
    m_loop.Pause(nMs);
    if (m_pObserver)
        m_pObserver->OnPause(nMs, strWhy);
}

void CTamrinDoc::AssembleReceived()
{
    for (int nByte = m_pMidi->ReadByte(); nByte >= 0; nByte = m_pMidi->ReadByte()) {
        if (const auto message = m_assembler.Push(static_cast<std::uint8_t>(nByte)))
            RouteSysEx(*message);
    }
}

void CTamrinDoc::RouteSysEx(std::span<const std::uint8_t> message)
{
    switch (ClassifyMessage(message)) {
    case EMessageKind::UpdateReply: {
        if (m_bInstalling != 1 && m_nLinkState == 0)
            return;
        // A reply that no wait asks for (late, repeated or unrequested) is
        // dropped here, so it can never be taken for another step's data;
        // so is a second reply to the same wait.
        const std::uint32_t nCommand = ReplyCommand(message[5], message[6]);
        if (nCommand == 0 || nCommand != AwaitedReply(m_nState) || m_bWaitAnswered)
            return;
        m_bWaitAnswered = true;
        if (m_pObserver)
            m_pObserver->OnReplyTaken(RequestOf(m_nState), message);
        m_loop.Pause(10);
        if (PostCommand(nCommand) && HandlerReadsReply(nCommand))
            m_pendingReplies.emplace_back(message.begin(), message.end());
        return;
    }
    case EMessageKind::MemoryDump:
        OnMemoryDump(message);
        return;
    case EMessageKind::IdentityReply:
        OnIdentityReply(message);
        return;
    case EMessageKind::Ignored:
        return;
    }
}

CBytes CTamrinDoc::TakeReply()
{
    if (m_pendingReplies.empty())
        return {};
    CBytes reply = std::move(m_pendingReplies.front());
    m_pendingReplies.pop_front();
    return reply;
}

void CTamrinDoc::OnIdentityReply(std::span<const std::uint8_t> message)
{
    m_abIdentity = IdentityOf(message);
    m_strIdentModel.clear();
    m_strIdentDisplay.clear();
    if (const SModel* pModel = FindModelByIdentity(m_abIdentity)) {
        m_strIdentModel = pModel->strCode;
        m_strIdentDisplay = pModel->strDisplay;
    }
    if (!m_strIdentModel.empty()) {
        m_strModelDisplay = m_strIdentDisplay;
        // A module in update mode answers both requests, and its model reply
        // may still be on its way: only a probe whose model name went
        // unanswered for its whole wait on this pair tells of normal mode
        // (when the identity came first, the wait's end tells).
        if (m_strIdentModel == kSupportedModel && IsProbing() && m_run.eEnd == ERunEnd::TimedOut &&
            m_nLinkState == 1)
            PostCommand(Cmd::NormalModeModule);
    }
}
