#include "engine/tamrin_doc.h"
#include "engine/wait_states.h"

#include "engine/commands.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"

CTamrinDoc::CTamrinDoc(CLoop& loop, CMidiPortBackend& backend)
    : m_loop(loop),
      m_pRxBuf(std::make_unique_for_overwrite<std::uint8_t[]>(kRxBufferSize)),
      m_pReadBuf(std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize)),
      m_pWorkBuf(std::make_unique_for_overwrite<std::uint8_t[]>(kWorkBufferSize)),
      m_assembler(std::span(m_pRxBuf.get(), kRxBufferSize)),
      m_pMidi(std::make_unique<CMMidiCtrl>(loop, backend))
{
    m_txBlock.reserve(kTxBlockSize);
    m_pMidi->m_nInPort = 0;
    m_pMidi->m_nOutPort = 0;
    m_loop.SetTarget(CLoop::ETarget::Engine, this);
}

CTamrinDoc::~CTamrinDoc()
{
    PostCommand(Cmd::StopTick);
    m_nState = Wait::Idle;
    m_loop.SetTarget(CLoop::ETarget::Engine, nullptr);
}

bool CTamrinDoc::PostCommand(std::uint32_t nCommand, std::intptr_t lParam)
{
    return m_loop.Post(nCommand, lParam);
}

void CTamrinDoc::ResetSession()
{
    m_nState = Wait::Idle;
    m_nTimeout = 0;
    m_strScriptModel.clear();
    m_strKeyword.clear();
    m_nCurrentFile = kNoSlot;
    m_bReadingVersion = 0;
    m_bUploading = 0;
    m_bInstalling = 0;
    PostCommand(Cmd::StopTick);
}

bool CTamrinDoc::OnCommand(std::uint32_t nCommand, std::intptr_t)
{
    switch (nCommand) {
    case Cmd::StepScript: StepScript(); break;
    case Cmd::RequestModelName: OnRequestModelName(); break;
    case Cmd::ModelNameReply: OnModelNameReply(); break;
    case Cmd::Tick: OnTick(); break;
    case Cmd::LoadScript: LoadScript(); break;
    case Cmd::BeginScript: BeginScript(); break;
    case Cmd::InstallStart: OnInstallStart(); break;
    case Cmd::UpdateModeOnReply: OnUpdateModeOnReply(); break;
    case Cmd::UpdateModeOffReply: OnUpdateModeOffReply(); break;
    case Cmd::SelectDeviceReply: OnSelectDeviceReply(); break;
    case Cmd::SelectBlockReply: OnSelectBlockReply(); break;
    case Cmd::DownloadReply: OnDownloadReply(); break;
    case Cmd::UploadData: OnUploadData(); break;
    case Cmd::WriteBlockReply: OnWriteBlockReply(); break;
    case Cmd::CheckSumReply: OnCheckSumReply(); break;
    case Cmd::UpBaudrateReply: OnUpBaudrateReply(); break;
    case Cmd::BaudrateResetReply: OnBaudrateResetReply(); break;
    case Cmd::StartPackets: OnStartPackets(); break;
    case Cmd::NextPacket: OnNextPacket(); break;
    case Cmd::WriteBlock: OnWriteBlock(); break;
    case Cmd::CheckSum: OnCheckSum(); break;
    case Cmd::ResendPacket: OnResendPacket(); break;
    case Cmd::UploadRequest: OnUploadRequest(); break;
    case Cmd::TakeCheckVersion: OnTakeCheckVersion(); break;
    case Cmd::MarkCheckedSlot:
        m_files[m_nCheckFile].nStatus = 2;
        PostCommand(Cmd::StepScript);
        break;
    case Cmd::RunFinished: OnRunFinished(); break;
    case Cmd::RunFailed: OnRunFailed(); break;
    case Cmd::ReopenPorts: OnReopenPorts(); break;
    case Cmd::DataArrived: AssembleReceived(); break;
    default: return false;
    }
    return true;
}
