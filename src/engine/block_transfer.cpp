// Writing images into the module: UPDATE_DEVICE, UPDATE_BLOCK and
// UPDATE_AREA cut their range into segments; each segment is selected, sent
// as acknowledged Download packets (with resends), written and verified by
// its sum. UPDATE_DEVICE first reads back the parts of partly covered 128 KiB
// sectors (head and tail fills) and writes them back around the new data,
// because writing into a sector erases all of it.
//
// Command flow of one segment:
//   Select Block -> 1030 -> 10144 -> Download x packets (10145, 10137)
//   -> Write Block (10146, 10134) -> Check Sum (10153, 10135) -> AdvanceBlock
// Order of a line with fills: read head, read tail, write back head, write the
// main range, write back tail.

#include "engine/commands.h"
#include "engine/script_text.h"
#include "engine/tamrin_doc.h"
#include "engine/wait_states.h"
#include "platform/loop.h"

#include <algorithm>

namespace {


constexpr std::uint32_t kSectorSize = 0x20000;
// A head fill is at most 0x1FFFF bytes, so it ends below this offset, and both fills can stay in
// the buffer while the main range is written.
constexpr std::uint32_t kTailFillOffset = 0x20000;  // tail fill data in the work buffer
// Resends allowed after the first sending, so a packet goes out four times at most.
constexpr std::uint8_t kRetries = 3;
// Fills are read and written back in chunks of this size, whatever the
// segment size of the line: a short range would otherwise move its sector's
// remainder a few bytes at a time. The Upload Request carries its length in
// 16 bits, so a read chunk cannot be larger.
constexpr std::uint32_t kFillChunk = 0x8000;

// Fill steps of BlockPlan::nFillStep.
constexpr std::uint8_t kFillChunkRequested = 1;
// OnCheckSum takes this step as the sign that the sum of a chunk just read is due, not that of a
// written segment.
constexpr std::uint8_t kFillChunkReceived = 2;
constexpr std::uint8_t kFillChunkSumSent = 3;
constexpr std::uint8_t kFillChunkSumAnswered = 4;
constexpr std::uint8_t kFillSegmentSelected = 5;
constexpr std::uint8_t kFillSelectionConfirmed = 6;
// While this step is set, Take draws from the work buffer instead of the image and OnCheckSum uses
// the fill's addresses.
constexpr std::uint8_t kFillSending = 7;
constexpr std::uint8_t kHeadWrittenBack = 8;

// Length of segment k of a range cut into nCount segments of nSize and a last
// one of nLast; 0 past the end.
std::uint32_t SegmentLength(std::uint32_t k, std::uint32_t nCount, std::uint32_t nSize, std::uint32_t nLast)
{
    // For 70000 bytes in segments of 32768, k = 0 and 1 give 32768, k = 2 gives 4464 and k = 3
    // gives 0. With an even division nLast is 0, so the range ends at k = nCount.
    if (k < nCount)
        return nSize;
    return k == nCount ? nLast : 0;
}

}  // namespace

// ---- Starting a line --------------------------------------------------------

void CTamrinDoc::StartUpdateDevice(std::uint32_t nAddress, std::uint32_t nSegSize, std::uint32_t nSlot,
                                   std::uint32_t nStart)
{
    m_nCurrentFile = static_cast<std::int32_t>(nSlot);
    DataFile& file = CurrentFile();
    file.nStart = nStart;
    if (file.nSize == 0 || file.nStart >= file.nSize) {
        PostCommand(Cmd::StepScript);
        return;
    }
    if (file.strName.empty()) {
        MissingImageName();
        return;
    }
    const std::uint32_t nWritten = file.nSize - file.nStart;
    // An image shorter than the segment size becomes one full segment with nSegLast 0. The result
    // also divides below, so nSegSize must not be 0.
    const std::uint32_t nSize = std::min(nSegSize, nWritten);
    BlockPlan& plan = CurrentPlan();
    plan.nAddress = nAddress;
    plan.nSegSize = nSize;
    plan.nSegCount = nWritten / nSize;
    plan.nSegLast = nWritten % nSize;
    plan.nSegIndex = 0;
    PostCommand(Cmd::AreaWriting);
    // Needed before AdvanceBlock, which looks at the fills first. It also clears the flags and
    // step an earlier line may have left, as the plan is not reset here as a whole.
    PlanFills(plan, nWritten);
    file.nStatus = 2;
    AdvanceBlock();
}

void CTamrinDoc::StartUpdateBlock(std::uint32_t nAddress, std::uint32_t nLength, std::uint32_t nSlot,
                                  std::uint32_t nStart)
{
    m_nCurrentFile = static_cast<std::int32_t>(nSlot);
    DataFile& file = CurrentFile();
    file.nStart = nStart;
    // Only what the image holds from the start offset on can be sent.
    const std::uint32_t nAvailable = file.nStart < file.nSize ? file.nSize - file.nStart : 0;
    if (file.nSize == 0 || nAvailable == 0 || nLength == 0) {
        PostCommand(Cmd::StepScript);
        return;
    }
    if (file.strName.empty()) {
        MissingImageName();
        return;
    }
    BlockPlan& plan = CurrentPlan();
    // The fresh plan carries no fill flags: this line writes its range without reading or
    // restoring the rest of the sector.
    plan = BlockPlan{};
    plan.nAddress = nAddress;
    // The range is entered as the last segment: with index and count both 1, SegmentLength returns
    // nSegLast, and the index 2 that follows ends the line.
    plan.nSegLast = std::min(nLength, nAvailable);
    plan.nSegCount = 1;
    plan.nSegIndex = 1;
    m_nSegmentLength = 0;
    file.nStatus = 2;
    AdvanceBlock();
}

void CTamrinDoc::StartUpdateArea(std::uint32_t nAddress, std::uint32_t nSegSize, std::uint32_t nStart,
                                 std::uint32_t nLength)
{
    m_nCurrentFile = 0;
    DataFile& file = CurrentFile();
    file.nStart = nStart;
    if (file.nSize == 0 || nLength == 0) {
        PostCommand(Cmd::StepScript);
        return;
    }
    if (file.strName.empty()) {
        MissingImageName();
        return;
    }
    const std::uint32_t nSize = std::min(nSegSize, nLength);
    BlockPlan& plan = CurrentPlan();
    plan = BlockPlan{};
    plan.nAddress = nAddress;
    plan.nSegSize = nSize;
    plan.nSegCount = nLength / nSize;
    plan.nSegLast = nLength % nSize;
    file.nStatus = 2;
    AdvanceBlock();
}

// Example: 0x25000 bytes at 0x30000 end at 0x55000. The head is 0x10000 bytes from 0x20000, two
// chunks and no remainder; the tail is 0xB000 bytes from 0x55000, one chunk and a last one of
// 0x3000. An end that falls on a sector boundary needs no fill.
void CTamrinDoc::PlanFills(BlockPlan& plan, std::uint32_t nWritten)
{
    plan.nFillStep = 0;
    const std::uint32_t nHead = plan.nAddress % kSectorSize;
    plan.bHeadFlags = 0;
    if (nHead != 0) {
        plan.bHeadFlags = Fill::Present;
        plan.nHeadAddress = plan.nAddress - nHead;
        plan.nHeadLength = nHead;
        plan.nHeadCount = nHead / kFillChunk;
        plan.nHeadLast = nHead % kFillChunk;
        plan.nHeadIndex = 0;
    }
    const std::uint32_t nEnd = plan.nAddress + nWritten;
    const std::uint32_t nTail = nEnd % kSectorSize;
    plan.bTailFlags = 0;
    if (nTail != 0) {
        plan.bTailFlags = Fill::Present;
        plan.nTailAddress = nEnd;
        plan.nTailLength = kSectorSize - nTail;
        plan.nTailCount = plan.nTailLength / kFillChunk;
        plan.nTailLast = plan.nTailLength % kFillChunk;
        plan.nTailIndex = 0;
    }
}

// ---- Choosing the next step ----------------------------------------------------

void CTamrinDoc::AdvanceBlock()
{
    // Each segment is verified by its own sum, which Take adds up from here.
    m_nDataSum = 0;
    BlockPlan& plan = CurrentPlan();
    if (StepHeadFill(plan) || StepTailFill(plan))
        return;
    const std::uint32_t k = plan.nSegIndex;
    const std::uint32_t nLength = SegmentLength(k, plan.nSegCount, plan.nSegSize, plan.nSegLast);
    if (nLength != 0) {
        // Moved on before the segment is sent, which is why OnStartPackets tests for an index
        // above the count and OnCheckSum subtracts 1.
        plan.nSegIndex = k + 1;
        SendSelectBlock(plan.nAddress + k * plan.nSegSize, nLength);
        return;
    }
    // The main range is done, so the tail may now be written back. StepTailFill posts the two
    // closing commands itself after the last chunk; the posts below serve lines without a tail.
    plan.bTailFlags &= static_cast<std::uint8_t>(~Fill::Postponed);
    if (StepTailFill(plan))
        return;
    PostCommand(Cmd::StepScript);
    PostCommand(Cmd::AreaWritten);
}

// Each call moves the head on by one step as far as its flags allow: start the read, wait for its
// sums, then select one chunk after another for writing back. True means a step is under way and
// AdvanceBlock must stop; false means the head is absent or finished.
bool CTamrinDoc::StepHeadFill(BlockPlan& plan)
{
    if (!(plan.bHeadFlags & Fill::Present))
        return false;
    if (!(plan.bHeadFlags & Fill::ReadStarted)) {
        StartFillRead(plan.bHeadFlags, plan.nHeadLength, false);
        return true;
    }
    if (!(plan.bHeadFlags & Fill::ReadVerified))
        return true;
    // Both fills are read before anything is written.
    if (StepTailFill(plan))
        return true;
    if (SelectWriteBack(plan, plan.nHeadIndex, plan.nHeadCount, plan.nHeadLast, plan.nHeadAddress, false))
        return true;
    // Clearing the flags lets OnStartPackets turn to the main range, and leaving kFillSending
    // makes Take read the image again. A tail stays postponed until that range is written.
    plan.bHeadFlags = 0;
    plan.bTailFlags |= Fill::Postponed;
    plan.nFillStep = kHeadWrittenBack;
    return false;
}

// False means the tail has nothing to do yet or at all. Once read it is postponed, so the main
// range passes it by until AdvanceBlock clears that flag; then each call selects the next chunk,
// and the call after the last one closes the line.
bool CTamrinDoc::StepTailFill(BlockPlan& plan)
{
    if (!(plan.bTailFlags & Fill::Present) || (plan.bTailFlags & Fill::Postponed))
        return false;
    if (!(plan.bTailFlags & Fill::ReadStarted)) {
        StartFillRead(plan.bTailFlags, plan.nTailLength, true);
        return true;
    }
    if (!(plan.bTailFlags & Fill::ReadVerified))
        return true;
    if (plan.bHeadFlags & Fill::ReadVerified)
        return false;
    if (SelectWriteBack(plan, plan.nTailIndex, plan.nTailCount, plan.nTailLast, plan.nTailAddress, true))
        return true;
    plan.bTailFlags = 0;
    plan.nFillStep = 0;
    PostCommand(Cmd::StepScript);
    PostCommand(Cmd::AreaWritten);
    return true;
}

// The command reaches OnFillChunkRequest through OnUploadRequest, which finds neither of its own
// flags set.
void CTamrinDoc::StartFillRead(std::uint8_t& bFlags, std::uint32_t nLength, bool bTail)
{
    bFlags |= Fill::ReadStarted;
    m_bFillTail = bTail ? 1 : 0;
    m_nFillDone = 0;
    m_nFillLength = nLength;
    PostCommand(Cmd::UploadRequest);
}

bool CTamrinDoc::SelectWriteBack(BlockPlan& plan, std::uint32_t& nIndex, std::uint32_t nCount, std::uint32_t nLast,
                                 std::uint32_t nAddress, bool bTail)
{
    const std::uint32_t k = nIndex;
    const std::uint32_t nLength = SegmentLength(k, nCount, kFillChunk, nLast);
    if (nLength == 0)
        return false;
    plan.nFillStep = kFillSegmentSelected;
    m_bFillTail = bTail ? 1 : 0;
    // Reset for the first chunk only: the position runs on through the later ones, so that Take
    // continues in the work buffer where the chunk before ended.
    if (k == 0)
        m_nFillPos = 0;
    nIndex = k + 1;
    SendSelectBlock(nAddress + k * kFillChunk, nLength);
    return true;
}

// ---- Reading the fills --------------------------------------------------------

void CTamrinDoc::OnFillChunkRequest()
{
    if (!HasCurrentLine())
        return;
    m_bFillReading = 0;
    BlockPlan& plan = CurrentPlan();
    plan.nFillStep = kFillChunkRequested;
    const std::uint32_t nBase = m_bFillTail ? plan.nTailAddress : plan.nHeadAddress;
    // The read takes the address with kAbsoluteBase, the sum request of the same chunk takes it
    // without.
    m_nFillReadAddress = nBase + kAbsoluteBase + m_nFillDone;
    m_nFillAddress = nBase + m_nFillDone;
    m_nFillChunk = std::min(m_nFillLength - m_nFillDone, kFillChunk);
    SendRequest(BuildUploadRequest(m_nFillChunk, m_nFillReadAddress),
                {.eKind = ERequest::Upload, .nAddress = m_nFillReadAddress, .nSize = m_nFillChunk, .bAddress = true,
                 .bSize = true});
    m_bFillReading = 1;
    ArmWait(Wait::Upload, Wait::kTicks);
}

void CTamrinDoc::OnFillChunkData(std::span<const std::uint8_t> reply)
{
    m_bFillReading = 0;
    if (!HasCurrentLine())
        return;
    BlockPlan& plan = CurrentPlan();
    plan.nFillStep = kFillChunkReceived;
    const std::size_t nOffset = (m_bFillTail ? kTailFillOffset : 0) + m_nFillDone;
    const std::span dest(m_pBuffers->pWork.get() + nOffset, m_nFillChunk);
    // Without the whole chunk the bytes around the written range are not
    // known, so nothing may be written: the run ends and says why.
    const auto count = UnpackReplyData(reply, dest);
    if (!count || *count != m_nFillChunk) {
        StopWait();
        HaltRun(kIncompleteReplyReason);
        return;
    }
    m_nFillDone += m_nFillChunk;
    if (m_nFillDone == m_nFillLength)
        (m_bFillTail ? plan.bTailFlags : plan.bHeadFlags) |= Fill::ReadComplete;
    m_nFillSum = DataSum(dest);
    PostCommand(Cmd::CheckSum);
}

// ---- Sending a segment --------------------------------------------------------------

void CTamrinDoc::SendSelectBlock(std::uint32_t nAddress, std::uint32_t nLength)
{
    // Kept for OnCheckSum, which uses it as the length to verify.
    m_nSegmentLength = nLength;
    SendRequest(BuildSelectBlock(nAddress, nLength),
                {.eKind = ERequest::SelectBlock, .nAddress = nAddress, .nSize = nLength, .bAddress = true,
                 .bSize = true});
    ArmWait(Wait::SelectBlock, Wait::kTicks);
}

void CTamrinDoc::OnSelectBlockReply()
{
    if (!CheckResult(TakeReply(), Wait::SelectBlock) || !HasCurrentLine())
        return;
    BlockPlan& plan = CurrentPlan();
    if (plan.nFillStep == kFillSegmentSelected)
        plan.nFillStep = kFillSelectionConfirmed;
    PostCommand(Cmd::StartPackets);
}

void CTamrinDoc::OnStartPackets()
{
    if (!HasCurrentLine())
        return;
    BlockPlan& plan = CurrentPlan();
    std::uint32_t nLength;
    // The order of these tests follows AdvanceBlock: head, then a tail no longer postponed, then
    // the main range. The index already points past the selected chunk, so with a count of 1 and a
    // last length of 0x3000, index 1 means 0x8000 bytes and index 2 means 0x3000.
    if (plan.bHeadFlags & Fill::Present) {
        nLength = plan.nHeadIndex > plan.nHeadCount ? plan.nHeadLast : kFillChunk;
        m_bFillTail = 0;
        plan.nFillStep = kFillSending;
    } else if ((plan.bTailFlags & Fill::Present) && !(plan.bTailFlags & Fill::Postponed)) {
        nLength = plan.nTailIndex > plan.nTailCount ? plan.nTailLast : kFillChunk;
        m_bFillTail = 1;
        plan.nFillStep = kFillSending;
    } else {
        nLength = plan.nSegIndex > plan.nSegCount ? plan.nSegLast : plan.nSegSize;
    }
    m_nPacketOffset = 0;
    m_nPacketCount = nLength / kMaxPacketData;
    m_nPacketLast = nLength % kMaxPacketData;
    m_nPacketIndex = 0;
    PostCommand(Cmd::NextPacket);
}

void CTamrinDoc::OnNextPacket()
{
    if (!HasCurrentLine())
        return;
    const std::uint32_t n = SegmentLength(m_nPacketIndex, m_nPacketCount, kMaxPacketData, m_nPacketLast);
    if (n == 0) {
        PostCommand(Cmd::WriteBlock);
        return;
    }
    // BuildDownload draws its data through Take, which moves the read position. The finished
    // message therefore stays in txBlock, since a resend could not fetch the same bytes again.
    BuildDownload(n, m_nPacketOffset, *this, m_pBuffers->txBlock);
    m_nTxLength = static_cast<std::uint32_t>(m_pBuffers->txBlock.size());
    m_nPacketOffset += n;
    ++m_nPacketIndex;
    SendRequest(m_pBuffers->txBlock, DownloadNote(0));
    ArmWait(Wait::Download, Wait::kTicks);
    m_nRetries = kRetries;
}

// Returns fewer bytes than asked near the end of the source and none past it; the inner min keeps
// the unsigned subtraction from wrapping. Position and sum advance together, and a resend does not
// come through here, so each byte enters the sum once.
std::span<const std::uint8_t> CTamrinDoc::Take(std::size_t nMax)
{
    const BlockPlan& plan = CurrentPlan();
    std::span<const std::uint8_t> taken;
    if (plan.nFillStep == kFillSending) {
        const std::uint32_t nLength = m_bFillTail ? plan.nTailLength : plan.nHeadLength;
        const std::uint8_t* pFill = m_pBuffers->pWork.get() + (m_bFillTail ? kTailFillOffset : 0);
        const std::size_t nCount = std::min<std::size_t>(nLength - std::min(m_nFillPos, nLength), nMax);
        taken = std::span(pFill + m_nFillPos, nCount);
        m_nFillPos += static_cast<std::uint32_t>(nCount);
    } else {
        DataFile& file = CurrentFile();
        const std::size_t nCount = std::min<std::size_t>(file.nSize - std::min(file.nStart, file.nSize), nMax);
        taken = std::span(file.pData + file.nStart, nCount);
        file.nStart += static_cast<std::uint32_t>(nCount);
    }
    m_nDataSum += DataSum(taken);
    return taken;
}

void CTamrinDoc::OnDownloadReply()
{
    const CBytes reply = TakeReply();
    // A reply that comes when no packet is waiting is dropped, so it cannot start a second chain
    // of packets.
    if (m_nState != Wait::Download)
        return;
    StopWait();
    m_strStatus.clear();
    const std::uint8_t nResult = reply.size() > 7 ? reply[7] : 0;
    if (nResult == 0x01) {
        // The progress counts the image bytes the module has taken, so it
        // reaches the images' total with the last packet. A fill written back
        // is the module's own memory and not part of that total.
        if (HasCurrentLine() && CurrentPlan().nFillStep != kFillSending) {
            m_nBlockBytes = SegmentLength(m_nPacketIndex - 1, m_nPacketCount, kMaxPacketData, m_nPacketLast);
            PostCommand(Cmd::Progress);
        }
        PostCommand(Cmd::NextPacket);
        return;
    }
    if (nResult == 0x02) {
        PostCommand(Cmd::ResendPacket);
        return;
    }
    // Other results are judged by their text: one that names a check sum error gets a resend, the
    // rest end the run.
    m_strStatus = ResultText(reply);
    if (ToLower(m_strStatus).find("check sum error") != std::string::npos)
        PostCommand(Cmd::ResendPacket);
    else
        HaltRun(m_strStatus);
}

void CTamrinDoc::OnResendPacket()
{
    if (m_nRetries == 0) {
        HaltRun("Retry 3Time Over");
        return;
    }
    // The number in the note counts up as the retries go down: 3, 2 and 1 left give resend 1, 2
    // and 3.
    SendRequest(std::span(m_pBuffers->txBlock.data(), m_nTxLength), DownloadNote(kRetries - m_nRetries + 1));
    ArmWait(Wait::Download, Wait::kTicks);
    --m_nRetries;
}

SRequestNote CTamrinDoc::DownloadNote(int nResend) const
{
    // The packet just built is the last one counted; its checksum byte comes before the F7.
    const std::uint32_t n = SegmentLength(m_nPacketIndex - 1, m_nPacketCount, kMaxPacketData, m_nPacketLast);
    const std::uint8_t nChecksum = m_nTxLength >= 2 ? m_pBuffers->txBlock[m_nTxLength - 2] : 0;
    return {.eKind = ERequest::Download, .nAddress = m_nPacketOffset - n, .nSize = n, .nSum = nChecksum,
            .bAddress = true, .bSize = true, .bSum = true, .nResend = nResend};
}

// Reached once every packet of the segment has been accepted. The wait has its own length, apart
// from kTicks.
void CTamrinDoc::OnWriteBlock()
{
    SendRequest(BuildWriteBlock(), {.eKind = ERequest::WriteBlock});
    ArmWait(Wait::WriteBlock, Wait::kWriteBlockTicks);
}

void CTamrinDoc::OnWriteBlockReply()
{
    if (CheckResult(TakeReply(), Wait::WriteBlock))
        PostCommand(Cmd::CheckSum);
}

// ---- Verifying by sum -------------------------------------------------------------

void CTamrinDoc::OnCheckSum()
{
    if (m_bUploading == 1) {
        SendRequest(BuildCheckSum(m_nUploadAddress, m_nUploadChunk, m_nUploadSum),
                    {.eKind = ERequest::CheckSum, .nAddress = m_nUploadAddress, .nSize = m_nUploadChunk,
                     .nSum = m_nUploadSum, .bAddress = true, .bSize = true, .bSum = true});
        ArmWait(Wait::CheckSum, Wait::kTicks);
        return;
    }
    if (!HasCurrentLine())
        return;
    BlockPlan& plan = CurrentPlan();
    std::uint32_t nAddress, nLength, nSum;
    if (plan.nFillStep == kFillChunkReceived) {
        nAddress = m_nFillAddress;
        nLength = m_nFillChunk;
        nSum = m_nFillSum;
        plan.nFillStep = kFillChunkSumSent;
    } else {
        // The index is one past the segment in question: with nHeadIndex 2 the sum covers the
        // chunk at nHeadAddress + 0x8000.
        if (plan.nFillStep == kFillSending && !m_bFillTail)
            nAddress = (plan.nHeadIndex - 1) * kFillChunk + plan.nHeadAddress;
        else if (plan.nFillStep == kFillSending)
            nAddress = (plan.nTailIndex - 1) * kFillChunk + plan.nTailAddress;
        else
            nAddress = (plan.nSegIndex - 1) * plan.nSegSize + plan.nAddress;
        nLength = m_nSegmentLength;
        m_nSegmentLength = 0;
        nSum = m_nDataSum;
    }
    SendRequest(BuildCheckSum(nAddress, nLength, nSum),
                {.eKind = ERequest::CheckSum, .nAddress = nAddress, .nSize = nLength, .nSum = nSum, .bAddress = true,
                 .bSize = true, .bSum = true});
    ArmWait(Wait::CheckSum, Wait::kTicks);
}

void CTamrinDoc::OnCheckSumReply()
{
    const CBytes reply = TakeReply();
    if (m_nState != Wait::CheckSum)
        return;
    if (m_bUploading == 1) {
        if (!CheckResult(reply, Wait::CheckSum))
            return;
        // The byte count rose when the chunk arrived, so equality here means the final chunk is
        // now verified too. Otherwise the address moves on, only now that its sum is settled.
        if (m_nUploadDone == m_nUploadLength) {
            m_bUploading = 0;
            PostCommand(Cmd::StepScript);
        } else {
            m_nUploadAddress += m_nUploadChunk;
            PostCommand(Cmd::UploadRequest);
        }
        return;
    }
    if (!HasCurrentLine()) {
        StopWait();
        return;
    }
    BlockPlan& plan = CurrentPlan();
    // Noted now because the step changes on the next line, and the rest of the method still has to
    // know which kind of sum was answered.
    const bool bFillChunk = plan.nFillStep == kFillChunkSumSent;
    if (bFillChunk)
        plan.nFillStep = kFillChunkSumAnswered;
    if (!CheckResult(reply, Wait::CheckSum))
        return;
    if (bFillChunk && m_nFillDone != m_nFillLength) {
        PostCommand(Cmd::UploadRequest);
        return;
    }
    if (bFillChunk) {
        // A verified tail is held back until the main range is written; the head is not, since it
        // is written back first.
        if (m_bFillTail)
            plan.bTailFlags |= Fill::ReadVerified | Fill::Postponed;
        else
            plan.bHeadFlags |= Fill::ReadVerified;
    }
    AdvanceBlock();
}
