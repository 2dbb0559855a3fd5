#pragma once

#include "engine/data_file.h"
#include "engine/run_observer.h"
#include "engine/run_record.h"
#include "engine/wait_states.h"
#include "platform/command_target.h"
#include "protocol/sysex_assembler.h"
#include "protocol/sysex_codec.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

class CLoop;
class CMMidiCtrl;
class CMidiPortBackend;

// The update engine: the whole state of an update job (install script and its
// position, data file slots, wait state, block plans, transfer counters) and
// the handlers of the engine's internal commands. Everything runs on the
// user-interface thread; each step ends by posting the command that continues
// the job, so nothing here waits for the module.
class CTamrinDoc : public CCommandTarget, private CByteSource {
public:
    static constexpr std::size_t kRxBufferSize = 8 * 1024 * 1024;
    static constexpr std::size_t kReadBufferSize = 8 * 1024 * 1024;
    static constexpr std::size_t kTxBlockSize = 1024 * 1024;
    static constexpr std::size_t kWorkBufferSize = 256 * 1024;
    static constexpr int kSlotCount = 50;
    static constexpr int kNoSlot = 50;
    static constexpr int kDeviceNames = 128;

    // The engine's buffers, made with it. Engines made one after another, as
    // in a fuzzer, can be handed one set in turn (never two engines at once):
    // allocating 17 MiB costs more than a short run.
    struct SBuffers {
        SBuffers();
        std::unique_ptr<std::uint8_t[]> pRx;
        std::unique_ptr<std::uint8_t[]> pRead;
        std::unique_ptr<std::uint8_t[]> pWork;
        CBytes txBlock;  // the last Download, kept for resending
    };

    CTamrinDoc(CLoop& loop, CMidiPortBackend& backend,
               std::shared_ptr<SBuffers> pBuffers = std::make_shared<SBuffers>());
    CTamrinDoc(const CTamrinDoc&) = delete;
    CTamrinDoc& operator=(const CTamrinDoc&) = delete;
    ~CTamrinDoc() override;

    bool OnCommand(std::uint32_t nCommand, std::intptr_t lParam) override;

    // Posts a command to the main window; false when there is none. The
    // command carries the number of the current run: should the run end
    // before it is handled, an engine command does nothing.
    bool PostCommand(std::uint32_t nCommand);
    // Returns the job to idle and ends the current run; a run still going is
    // recorded as halted by an interrupted connection.
    void ResetSession();
    // The selected port pair is being left (another pair is selected, or the
    // device list changed): whatever was asked of it is over, a check pass
    // that switched update mode on switches it off first, and nothing the
    // pair still answers counts.
    void LeavePair();
    // Whether a command the engine posted belongs to the work of now, not to
    // a run or a pair given up since.
    bool IsCurrentWork(std::intptr_t lParam) const { return lParam == 0 || lParam == m_nWorkTag; }

    // The current or last run and how it ended.
    const SRunRecord& LastRun() const { return m_run; }
    // Called when an installation has finished normally (command 10155).
    void SetRunFinishedHook(std::function<void()> onFinished) { m_onRunFinished = std::move(onFinished); }
    // Who follows the runs as they happen; nothing: nobody does.
    void SetRunObserver(CRunObserver* pObserver) { m_pObserver = pObserver; }

    void LoadScript();
    void BeginScript();

    CMMidiCtrl& Midi() { return *m_pMidi; }

    // ---- Job state read and written by the form and the frame ----
    std::string m_strScript;
    std::uint32_t m_nScriptSize = 0;
    std::uint8_t m_nDeviceMode = 0;
    std::int32_t m_bTimedOut = 0;
    std::array<BlockPlan, kSlotCount> m_blocks{};
    std::array<DataFile, kSlotCount> m_files{};
    std::array<std::uint8_t, 4> m_abIdentity{};
    std::string m_strIdentModel;
    std::string m_strIdentDisplay;
    std::string m_strKeyword;
    std::array<std::string, kDeviceNames> m_astrDeviceName{};
    std::string m_strStatus;
    std::string m_strLine;
    std::string m_strDeviceModel;
    std::string m_strModelDisplay;
    std::string m_strScriptModel;
    std::string m_strInPortName;
    std::string m_strOutPortName;
    std::int32_t m_nOpenFiles = 0;
    std::int32_t m_nDevice = 0;
    std::uint32_t m_nScriptPos = 0;
    std::int32_t m_nCurrentFile = kNoSlot;
    std::int32_t m_bInstalling = 0;
    std::int32_t m_nState = Wait::Idle;
    std::int32_t m_nTimeout = 0;
    std::string m_strDeviceVersion;
    std::array<std::uint8_t, kSlotCount> m_bAreaCurrent{};
    std::uint8_t m_nLinkState = 0;
    std::uint8_t m_bReadingVersion = 0;
    std::uint32_t m_nCheckFile = 0;
    std::uint32_t m_nCheckOffset = 0;
    std::uint32_t m_nCheckAddress = 0;
    std::uint32_t m_nCheckLength = 0;
    std::uint8_t m_nBlockMark = 0;
    std::uint8_t m_bUploading = 0;
    std::uint32_t m_nUploadAddress = 0;
    std::uint32_t m_nUploadLength = 0;
    std::uint32_t m_nUploadDone = 0;
    std::uint32_t m_nUploadChunk = 0;
    std::uint32_t m_nUploadSum = 0;
    std::string m_strUploadFile;

    // ---- Block transfer counters ----
    std::uint32_t m_nBlockBytes = 2450;
    std::uint32_t m_nPacketOffset = 0;
    std::uint32_t m_nPacketCount = 0;
    std::uint32_t m_nPacketLast = 0;
    std::uint32_t m_nPacketIndex = 0;
    std::uint32_t m_nTxLength = 0;
    std::uint8_t m_nRetries = 0;
    std::uint32_t m_nSegmentLength = 0;
    std::uint32_t m_nDataSum = 0;
    std::uint8_t m_bFillTail = 0;
    std::uint8_t m_bFillReading = 0;
    std::uint32_t m_nFillReadAddress = 0;
    std::uint32_t m_nFillAddress = 0;
    std::uint32_t m_nFillChunk = 0;
    std::uint32_t m_nFillLength = 0;
    std::uint32_t m_nFillDone = 0;
    std::uint32_t m_nFillSum = 0;
    std::uint32_t m_nFillPos = 0;

protected:
    // ---- What a script line asks of the module (the interpreter's seam) ----
    virtual void UpdateModeOn();
    virtual void UpdateModeOff();
    virtual void UpBaudrate();
    virtual void ResetBaudrate();
    virtual void SelectDevice();
    virtual void StartUpdateDevice(std::uint32_t nAddress, std::uint32_t nSegSize, std::uint32_t nSlot,
                                   std::uint32_t nStart);
    virtual void StartUpdateBlock(std::uint32_t nAddress, std::uint32_t nLength, std::uint32_t nSlot,
                                  std::uint32_t nStart);
    virtual void StartUpdateArea(std::uint32_t nAddress, std::uint32_t nSegSize, std::uint32_t nStart,
                                 std::uint32_t nLength);
    virtual void AreaCheck();
    virtual void AreaUpload();

    // ---- Install script reader ----
    std::int32_t ReadLine();
    std::int32_t ReadField(std::string& strField);
    static std::int32_t FindKeyword(const std::string& strField);
    static std::uint32_t ParseHex(std::string strField);
    void StepScript();
    void ParseModelReply(std::span<const std::uint8_t> message);
    void OpenDataFile(std::uint32_t nSlot);
    void ScriptError();
    void MissingImageName();
    // The kind of the current run is fixed when it begins: nothing that
    // happens meanwhile turns a check pass into an installation.
    bool IsCheckPass() const { return m_run.eKind == ERunKind::CheckPass; }
    bool IsProbing() const { return m_run.eKind == ERunKind::Probe; }
    void RouteSysEx(std::span<const std::uint8_t> message);
    // What a run asks of the module follows from its kind, fixed here.
    void BeginRun(ERunKind eKind);

private:
    // ---- Script keywords ----
    void RunKeyword(std::int32_t nKeyword);
    void OnKeyword();
    void OnModelName();
    void OnSetUpdateDevice();
    void OnOpenDataFile();
    void OnUpdateDevice();
    void OnUpdateBlock();
    void OnUpdateArea();
    void OnAreaCheckLine();
    void OnAreaUploadLine();
    bool ReadNumber(std::uint32_t& nValue, std::int32_t* pnResult = nullptr);

    // ---- Sending and receiving ----
    void SendRequest(std::span<const std::uint8_t> message, const SRequestNote& note);
    // Writing requests go out only in an installation the person started, and
    // only through the pair it began on.
    bool MayWrite() const;
    // The request whose reply a wait state asks for.
    static ERequest RequestOf(std::int32_t nState);
    // Holds the user-interface thread; a pause the observer is told of.
    void PauseFor(int nMs, std::string_view strWhy);
    void AssembleReceived();
    void OnIdentityReply(std::span<const std::uint8_t> message);
    void OnMemoryDump(std::span<const std::uint8_t> message);
    CBytes TakeReply();

    // ---- Runs ----
    void EndRun(ERunEnd eEnd, std::string strReason = {});
    // Work already queued or routed for the current run will do nothing.
    void DropQueuedWork();

    // ---- Session and wait states ----
    void ArmWait(std::int32_t nState, std::int32_t nTicks);
    void StopWait();
    void HaltRun(const std::string& strReason);
    bool CheckResult(std::span<const std::uint8_t> reply, std::int32_t nExpectedState);
    void OnRequestModelName();
    void OnModelNameReply();
    void OnTick();
    void OnInstallStart();
    void OnUpdateModeOnReply();
    void OnUpdateModeOffReply();
    void LeaveUpdateModeUnconfirmed();
    void OnSelectDeviceReply();
    void OnUpBaudrateReply();
    void OnBaudrateResetReply();
    void OnRunFinished();
    void OnRunFailed();
    void OnReopenPorts();
    void OnMarkCheckedSlot();
    void SendModelNameRequest(int nResend = 0);

    // ---- Area check and upload ----
    void OnUploadRequest();
    void OnUploadData();
    void OnTakeCheckVersion();
    void OnUploadChunkData(std::span<const std::uint8_t> reply);
    void OnCheckPassAreaData(std::span<const std::uint8_t> reply);
    void SendCheckPassAreaRequest();

    // ---- Block transfer ----
    void PlanFills(BlockPlan& plan, std::uint32_t nWritten);
    void AdvanceBlock();
    bool StepHeadFill(BlockPlan& plan);
    bool StepTailFill(BlockPlan& plan);
    void StartFillRead(std::uint8_t& bFlags, std::uint32_t nLength, bool bTail);
    // Selects the next write-back segment of a fill; false once all are written.
    bool SelectWriteBack(BlockPlan& plan, std::uint32_t& nIndex, std::uint32_t nCount, std::uint32_t nLast,
                         std::uint32_t nAddress, bool bTail);
    void SendSelectBlock(std::uint32_t nAddress, std::uint32_t nLength);
    void OnSelectBlockReply();
    void OnStartPackets();
    void OnNextPacket();
    void OnDownloadReply();
    void OnResendPacket();
    // The Download in the transmit buffer, as the observer is told of it.
    SRequestNote DownloadNote(int nResend) const;
    void OnWriteBlock();
    void OnWriteBlockReply();
    void OnCheckSum();
    void OnCheckSumReply();
    void OnFillChunkRequest();
    void OnFillChunkData(std::span<const std::uint8_t> reply);
    std::span<const std::uint8_t> Take(std::size_t nMax) override;  // the Download's byte source
    bool HasCurrentLine() const { return m_nCurrentFile >= 0 && m_nCurrentFile < kSlotCount; }
    BlockPlan& CurrentPlan() { return m_blocks[static_cast<std::size_t>(m_nCurrentFile)]; }
    DataFile& CurrentFile() { return m_files[static_cast<std::size_t>(m_nCurrentFile)]; }

    CLoop& m_loop;
    std::shared_ptr<SBuffers> m_pBuffers;
    CSysExAssembler m_assembler;
    // Routed replies whose handlers read their bytes, in routing order: each
    // such command takes its own copy, so a second message received in the
    // same burst cannot overwrite the first before its handler runs.
    std::deque<CBytes> m_pendingReplies;
    std::unique_ptr<CMMidiCtrl> m_pMidi;
    // Tag of the work posted since the last run change; 0 is never used, so
    // commands from outside the engine (lParam 0) are always taken.
    std::intptr_t m_nWorkTag = 0;
    // The ports whose module the last check pass read: an installation starts
    // only through these.
    std::optional<std::pair<int, int>> m_checkedPorts;
    // The ports the current run began on.
    std::pair<int, int> m_runPorts{};
    // The check pass has switched update mode on and not yet off.
    bool m_bModeOnInCheckPass = false;
    // One reply is routed per wait: a second one in the same burst would reach
    // the handlers before the first had ended the wait, and a handler would
    // continue the run twice. Cleared by each new wait.
    bool m_bWaitAnswered = false;
    SRunRecord m_run;
    std::function<void()> m_onRunFinished;
    CRunObserver* m_pObserver = nullptr;
};
