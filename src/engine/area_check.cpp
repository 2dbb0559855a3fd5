// Reading module memory: the area check of the version stamps, AREA_UPLOAD
// into a file, and the files written from Memory Dump Data messages.

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "engine/wait_states.h"
#include "platform/loop.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// Longest read of one AREA_UPLOAD step: 5000 bytes arrive as 2048, 2048 and 904.
constexpr std::uint32_t kUploadChunk = 2048;
constexpr std::uint32_t kVersionLength = 18;

// With no data and trunc this creates or empties the file; with app it adds to the end, so a file
// grows chunk by chunk.
bool WriteFile(const std::string& strName, std::span<const std::uint8_t> data, std::ios::openmode mode)
{
    std::ofstream file(strName, std::ios::binary | mode);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(file);
}

}  // namespace

// Only the check pass sends its request at once. Elsewhere the flag set here makes OnUploadRequest
// read the version, and the answer runs through OnUploadData and OnTakeCheckVersion. An image of
// size 0 has nothing to check, so the script steps on.
void CTamrinDoc::AreaCheck()
{
    if (IsCheckPass()) {
        SendCheckPassAreaRequest();
        return;
    }
    const DataFile& file = m_files[m_nCheckFile];
    if (file.nSize == 0) {
        PostCommand(Cmd::StepScript);
        return;
    }
    if (file.strName.empty()) {
        MissingImageName();
        return;
    }
    m_bReadingVersion = 1;
    PostCommand(Cmd::UploadRequest);
}

void CTamrinDoc::SendCheckPassAreaRequest()
{
    // The check pass always reads the 18 bytes of version and build date.
    SendRequest(BuildUploadRequest(kVersionLength, m_nCheckAddress),
                {.eKind = ERequest::Upload, .nAddress = m_nCheckAddress, .nSize = kVersionLength, .bAddress = true,
                 .bSize = true});
    ArmWait(Wait::CheckPassUpload, Wait::kTicks);
}

// Emptying the file first matters because OnUploadChunkData appends: bytes of an earlier run would
// otherwise stay in front. It also ends the run before any request if the file cannot be created.
void CTamrinDoc::AreaUpload()
{
    if (!WriteFile(m_strUploadFile, {}, std::ios::trunc)) {
        HaltRun("Cannot create " + m_strUploadFile);
        return;
    }
    m_bUploading = 1;
    m_nUploadDone = 0;
    PostCommand(Cmd::UploadRequest);
}

// One command serves three reads, told apart by flags: the version, then AREA_UPLOAD, and with
// neither set the fills of UPDATE_DEVICE.
void CTamrinDoc::OnUploadRequest()
{
    if (m_bReadingVersion == 1) {
        SendRequest(BuildUploadRequest(m_nCheckLength, m_nCheckAddress),
                    {.eKind = ERequest::Upload, .nAddress = m_nCheckAddress, .nSize = m_nCheckLength,
                     .bAddress = true, .bSize = true});
        ArmWait(Wait::Upload, Wait::kTicks);
        return;
    }
    if (m_bUploading == 1) {
        m_nUploadChunk = std::min(m_nUploadLength - m_nUploadDone, kUploadChunk);
        SendRequest(BuildUploadRequest(m_nUploadChunk, m_nUploadAddress + kAbsoluteBase),
                    {.eKind = ERequest::Upload, .nAddress = m_nUploadAddress + kAbsoluteBase, .nSize = m_nUploadChunk,
                     .bAddress = true, .bSize = true});
        ArmWait(Wait::Upload, Wait::kTicks);
        return;
    }
    OnFillChunkRequest();
}

void CTamrinDoc::OnUploadData()
{
    const CBytes reply = TakeReply();
    if (m_bReadingVersion == 1) {
        // The read is answered: its wait must not time out the lines after it.
        if (m_nState == Wait::Upload)
            StopWait();
        PostCommand(Cmd::TakeCheckVersion);
        return;
    }
    if (IsCheckPass()) {
        OnCheckPassAreaData(reply);
        return;
    }
    if (m_bUploading == 1) {
        OnUploadChunkData(reply);
        return;
    }
    if (m_bFillReading == 1)
        OnFillChunkData(reply);
}

void CTamrinDoc::OnTakeCheckVersion()
{
    m_bReadingVersion = 0;
    DataFile& file = m_files[m_nCheckFile];
    // The version digits of the image's own stamp at the checked offset.
    if (std::uint64_t{m_nCheckOffset} + 3 <= file.nSize) {
        file.strCheckVersion = VersionText(std::span<const std::uint8_t, 3>(file.pData + m_nCheckOffset, 3));
    }
    PostCommand(Cmd::MarkCheckedSlot);
}

// Compares module and image in two separate ways: the text read is reported to the observer, while
// the bytes decide whether the area is current.
void CTamrinDoc::OnCheckPassAreaData(std::span<const std::uint8_t> reply)
{
    m_strDeviceVersion.clear();
    const auto count = UnpackReplyData(reply, std::span(m_pBuffers->pRead.get(), kReadBufferSize));
    if (count)
        m_strDeviceVersion.assign(reinterpret_cast<const char*>(m_pBuffers->pRead.get()),
                                  std::min<std::size_t>(*count, kVersionLength));
    DataFile& file = m_files[m_nCheckFile];
    if (file.nSize == 0) {
        // Nothing to compare with: the check pass stops here, and so does
        // its wait, which would otherwise stay armed without a timer.
        StopWait();
        EndRun(ERunEnd::Completed);
        return;
    }
    if (m_pObserver)
        m_pObserver->OnVersionRead(file.strArea, m_strDeviceVersion, file.strVersion);
    // Current until shown otherwise: a check length of 0 keeps the 1, while a reply that is
    // unreadable or too short, a range beyond the image or one differing byte clears it.
    m_bAreaCurrent[m_nCheckFile] = 1;
    // Added in 64 bits, so that an offset near the 32-bit limit cannot wrap and pass as inside the
    // image: 0xFFFFFFF0 + 0x12 would become 2.
    const bool bInImage = std::uint64_t{m_nCheckOffset} + m_nCheckLength <= file.nSize;
    if (m_nCheckLength != 0 &&
        (!count || *count < m_nCheckLength || !bInImage ||
         !std::equal(m_pBuffers->pRead.get(), m_pBuffers->pRead.get() + m_nCheckLength, file.pData + m_nCheckOffset)))
        m_bAreaCurrent[m_nCheckFile] = 0;
    PostCommand(Cmd::VersionsRead);
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnUploadChunkData(std::span<const std::uint8_t> reply)
{
    const auto count = UnpackReplyData(reply, std::span(m_pBuffers->pRead.get(), kReadBufferSize));
    if (!count || *count < m_nUploadChunk) {
        m_bUploading = 0;
        StopWait();
        HaltRun(kIncompleteReplyReason);
        return;
    }
    if (*count != m_nUploadChunk) {
        // More than was asked for answers another read: dropped, the wait
        // for the chunk expires and the run ends by timeout.
        m_bUploading = 0;
        return;
    }
    const std::span data(m_pBuffers->pRead.get(), *count);
    if (!WriteFile(m_strUploadFile, data, std::ios::app)) {
        StopWait();
        HaltRun("Cannot write " + m_strUploadFile);
        return;
    }
    // The count moves on arrival, but m_nUploadAddress stays until OnCheckSumReply, because the
    // sum request still needs the address of this chunk.
    m_nUploadDone += static_cast<std::uint32_t>(*count);
    m_nUploadSum = DataSum(data);
    PostCommand(Cmd::Progress);
    PostCommand(Cmd::CheckSum);
}

void CTamrinDoc::OnMemoryDump(std::span<const std::uint8_t> message)
{
    const auto dump = ParseMemoryDump(message);
    if (!dump)
        return;
    // The name holds both numbers as eight hex digits, so 0x20000 and 0x100 give
    // MemDump_00020000_00000100 .bin; 30 characters and the terminator fit in the 40. A second
    // dump with the same pair replaces the first file.
    char szName[40];
    std::snprintf(szName, sizeof szName, "MemDump_%08X_%08X .bin", dump->nFirst, dump->nSecond);
    WriteFile(szName, dump->data, std::ios::trunc);
}
