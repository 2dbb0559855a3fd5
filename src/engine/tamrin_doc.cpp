/*
 * Holds the engine's construction and teardown, the start and end of its runs, and the dispatch of
 * its commands. Work moves on through commands posted to the loop, which return to OnCommand with
 * the tag they were posted under. Starting a run or resetting the session raises that tag, so
 * leftovers of earlier work fall away. A run's record stays open from BeginRun until the first
 * EndRun.
 */
#include "engine/tamrin_doc.h"
#include "engine/wait_states.h"

#include "engine/commands.h"
#include "midi/midi_ctrl.h"
#include "midi/port_backend.h"
#include "platform/loop.h"
#include "platform/unique_for_overwrite.h"

#include <algorithm>
#include <array>
#include <utility>

// The three arrays start with indeterminate contents, which spares clearing over 16 MiB; a byte
// may be read only after it has been written.
CTamrinDoc::SBuffers::SBuffers()
    : pRx(std::make_unique_for_overwrite<std::uint8_t[]>(kRxBufferSize)),
      pRead(std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize)),
      pWork(std::make_unique_for_overwrite<std::uint8_t[]>(kWorkBufferSize))
{
    txBlock.reserve(kTxBlockSize);
}

// Members are initialised in the order the class declares them: m_pBuffers must stay ahead of
// m_assembler, whose span points into the receive buffer.
CTamrinDoc::CTamrinDoc(CLoop& loop, CMidiPortBackend& backend, std::shared_ptr<SBuffers> pBuffers)
    : m_loop(loop),
      m_pBuffers(std::move(pBuffers)),
      m_assembler(std::span(m_pBuffers->pRx.get(), kRxBufferSize)),
      m_pMidi(std::make_unique<CMMidiCtrl>(loop, backend))
{
    m_pMidi->m_nInPort = 0;
    m_pMidi->m_nOutPort = 0;
    m_loop.SetTarget(CLoop::ETarget::Engine, this);
}

CTamrinDoc::~CTamrinDoc()
{
    PostCommand(Cmd::StopTick);
    m_nState = Wait::Idle;
    // Withdraws the pointer given in the constructor, so the loop does not deliver to an engine
    // that is gone.
    m_loop.SetTarget(CLoop::ETarget::Engine, nullptr);
}

bool CTamrinDoc::PostCommand(std::uint32_t nCommand)
{
    return m_loop.Post(nCommand, m_nWorkTag);
}

void CTamrinDoc::ResetSession()
{
    EndRun(ERunEnd::Halted, kConnectionResetReason);
    DropQueuedWork();
    m_nState = Wait::Idle;
    m_nTimeout = 0;
    m_strScriptModel.clear();
    m_strKeyword.clear();
    m_nCurrentFile = kNoSlot;
    m_bReadingVersion = 0;
    m_bUploading = 0;
    m_bInstalling = 0;
    // Posted after the tag was raised; any earlier and it would carry the outdated one.
    PostCommand(Cmd::StopTick);
}

void CTamrinDoc::LeavePair()
{
    // Comes first because ending a check pass may still send Update Mode Off, which has to happen
    // before the pair's data is forgotten.
    ResetSession();
    m_nLinkState = 0;
    m_strDeviceModel.clear();
    m_strIdentModel.clear();
    m_strIdentDisplay.clear();
    m_checkedPorts.reset();
}

void CTamrinDoc::BeginRun(ERunKind eKind)
{
    DropQueuedWork();
    m_run = {.eKind = eKind, .eEnd = ERunEnd::Running, .strReason = {}};
    m_bModeOnInCheckPass = false;
    m_runPorts = {m_pMidi->m_nInPort, m_pMidi->m_nOutPort};
    // A probe or an installation leaves the checked ports as they were.
    if (eKind == ERunKind::CheckPass)
        m_checkedPorts = m_runPorts;
    if (m_pObserver) {
        const CMidiPortBackend& backend = m_pMidi->Backend();
        const std::string strIn = backend.InputName(m_pMidi->m_nInPort).value_or("");
        const std::string strOut = backend.OutputName(m_pMidi->m_nOutPort).value_or("");
        m_pObserver->OnRunBegun(eKind, {.strInPort = strIn, .strOutPort = strOut, .strModel = m_strDeviceModel});
    }
}

void CTamrinDoc::EndRun(ERunEnd eEnd, std::string strReason)
{
    // The first end wins: later calls change neither the record nor its reason, and the observer
    // hears of one end per run.
    if (m_run.Ended())
        return;
    // However a check pass ends, the module does not stay in update mode.
    if (m_bModeOnInCheckPass) {
        // Cleared before sending, so the request is not repeated should sending lead back here.
        // The run still counts as running while it goes out.
        m_bModeOnInCheckPass = false;
        SendRequest(BuildUpdateModeOff(), {.eKind = ERequest::UpdateModeOff});
    }
    m_run.eEnd = eEnd;
    m_run.strReason = std::move(strReason);
    if (m_pObserver)
        m_pObserver->OnRunEnded(m_run);
}

void CTamrinDoc::DropQueuedWork()
{
    // Queued commands stay in the loop but no longer match: one posted under tag 4 is ignored once
    // the tag is 5. Their replies must go too, or a handler of the next run would take an old one.
    ++m_nWorkTag;
    m_pendingReplies.clear();
}

bool CTamrinDoc::OnCommand(std::uint32_t nCommand, std::intptr_t lParam)
{
    struct SHandler {
        std::uint32_t nCommand;
        void (CTamrinDoc::*pHandler)();
    };
    // A command without an entry here is reported as not handled, so a new engine command needs
    // its row as well as its handler.
    static constexpr std::array kHandlers{
        SHandler{Cmd::StepScript, &CTamrinDoc::StepScript},
        SHandler{Cmd::RequestModelName, &CTamrinDoc::OnRequestModelName},
        SHandler{Cmd::ModelNameReply, &CTamrinDoc::OnModelNameReply},
        SHandler{Cmd::Tick, &CTamrinDoc::OnTick},
        SHandler{Cmd::LoadScript, &CTamrinDoc::LoadScript},
        SHandler{Cmd::BeginScript, &CTamrinDoc::BeginScript},
        SHandler{Cmd::InstallStart, &CTamrinDoc::OnInstallStart},
        SHandler{Cmd::UpdateModeOnReply, &CTamrinDoc::OnUpdateModeOnReply},
        SHandler{Cmd::UpdateModeOffReply, &CTamrinDoc::OnUpdateModeOffReply},
        SHandler{Cmd::SelectDeviceReply, &CTamrinDoc::OnSelectDeviceReply},
        SHandler{Cmd::SelectBlockReply, &CTamrinDoc::OnSelectBlockReply},
        SHandler{Cmd::DownloadReply, &CTamrinDoc::OnDownloadReply},
        SHandler{Cmd::UploadData, &CTamrinDoc::OnUploadData},
        SHandler{Cmd::WriteBlockReply, &CTamrinDoc::OnWriteBlockReply},
        SHandler{Cmd::CheckSumReply, &CTamrinDoc::OnCheckSumReply},
        SHandler{Cmd::UpBaudrateReply, &CTamrinDoc::OnUpBaudrateReply},
        SHandler{Cmd::BaudrateResetReply, &CTamrinDoc::OnBaudrateResetReply},
        SHandler{Cmd::StartPackets, &CTamrinDoc::OnStartPackets},
        SHandler{Cmd::NextPacket, &CTamrinDoc::OnNextPacket},
        SHandler{Cmd::WriteBlock, &CTamrinDoc::OnWriteBlock},
        SHandler{Cmd::CheckSum, &CTamrinDoc::OnCheckSum},
        SHandler{Cmd::ResendPacket, &CTamrinDoc::OnResendPacket},
        SHandler{Cmd::UploadRequest, &CTamrinDoc::OnUploadRequest},
        SHandler{Cmd::TakeCheckVersion, &CTamrinDoc::OnTakeCheckVersion},
        SHandler{Cmd::MarkCheckedSlot, &CTamrinDoc::OnMarkCheckedSlot},
        SHandler{Cmd::RunFinished, &CTamrinDoc::OnRunFinished},
        SHandler{Cmd::RunFailed, &CTamrinDoc::OnRunFailed},
        SHandler{Cmd::ReopenPorts, &CTamrinDoc::OnReopenPorts},
        SHandler{Cmd::DataArrived, &CTamrinDoc::AssembleReceived},
    };
    const auto it = std::find_if(kHandlers.begin(), kHandlers.end(),
                                 [nCommand](const SHandler& h) { return h.nCommand == nCommand; });
    if (it == kHandlers.end())
        return false;
    // Work the engine queued for a run that has ended since does nothing.
    if (lParam != 0 && lParam != m_nWorkTag)
        return true;
    (this->*(it->pHandler))();
    return true;
}

void CTamrinDoc::OnMarkCheckedSlot()
{
    // Relies on m_nCheckFile being below kSlotCount; the index is not tested here.
    m_files[m_nCheckFile].nStatus = 2;
    PostCommand(Cmd::StepScript);
}
