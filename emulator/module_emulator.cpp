/*
 * Plays the module's side of the update protocol: it classifies each incoming message, counts it,
 * applies planned faults, checks the request against the session state and changes the simulated
 * flash. A session runs from Update Mode On through selecting a device and a block, downloading
 * the data in order and writing it; check sums and uploads then work on the memory. Handlers run
 * under one mutex and only queue their replies in the outbox. Deliver empties the outbox and talks
 * to the link after the mutex is released. Refusals leave a text in the violation list for a test
 * to read.
 */
#include "emulator/module_emulator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr std::uint8_t kResultOk = 0x01;
constexpr std::uint8_t kResultFailed = 0x00;
constexpr std::uint8_t kResultSendAgain = 0x02;

// Fixed lengths of the requests, F0 to F7.
constexpr std::size_t kShortRequestLength = 8;
constexpr std::size_t kSelectDeviceLength = 9;
constexpr std::size_t kSelectBlockLength = 24;
constexpr std::size_t kUploadRequestLength = 20;
constexpr std::size_t kCheckSumLength = 28;
constexpr std::size_t kIdentityRequestLength = 6;
// A Download without its packed data: header, count, offset, checksum, F7.
constexpr std::size_t kDownloadFrameLength = 21;
// A stamp always takes 3 + 15 + 8 = 26 bytes, whatever the length of its texts.
constexpr std::size_t kStampVersionLength = 3;
constexpr std::size_t kStampBuildLength = 15;
constexpr std::size_t kStampTailLength = 8;

// Six digits is the least width, not the most: 0x1234 gives 0x001234, and a full 32-bit value
// gives eight digits, which still fit the buffer.
std::string Hex(std::uint32_t nValue)
{
    char acText[16];
    std::snprintf(acText, sizeof acText, "0x%06X", static_cast<unsigned>(nValue));
    return acText;
}

std::string Quoted(std::span<const std::uint8_t> text)
{
    return "\"" + std::string(text.begin(), text.end()) + "\"";
}

CBytes StampBytes(const SStampPreset& stamp)
{
    CBytes abStamp;
    // Cuts a text that is too long and fills a short one with spaces, so the next field starts at
    // its fixed place: "12" in a width of 3 becomes "12" and one space.
    auto append = [&abStamp](const std::string& strText, std::size_t nWidth) {
        std::string strField = strText.substr(0, nWidth);
        strField.resize(nWidth, ' ');
        abStamp.insert(abStamp.end(), strField.begin(), strField.end());
    };
    append(stamp.strVersion, kStampVersionLength);
    append(stamp.strBuild, kStampBuildLength);
    abStamp.resize(abStamp.size() + kStampTailLength, 0x00);
    return abStamp;
}

// True only for exactly the same start and length; part of a range does not match, nor does a
// range that was never set.
bool Matches(const std::optional<CFlashMemory::SRange>& range, std::uint32_t nAddress, std::uint32_t nLength)
{
    return range && range->nAddress == nAddress && range->nLength == nLength;
}

}  // namespace

// m_eMode is read from m_config, not from the moved-from parameter, so m_config must stay declared
// before it in the class.
CModuleEmulator::CModuleEmulator(SEmulatorConfig config, SFaultPlan faults)
    : m_config(std::move(config)), m_faults(std::move(faults)), m_eMode(m_config.eMode)
{
    for (const SStampPreset& stamp : m_config.aStamps) {
        const CBytes abStamp = StampBytes(stamp);
        // A stamp that would not fit in the memory is left out without a violation.
        if (CFlashMemory::Contains(stamp.nAddress, static_cast<std::uint32_t>(abStamp.size())))
            m_flash.Preset(stamp.nAddress, abStamp);
    }
}

// Plugging in again starts without a session, but memory, request counts and violations carry
// over.
void CModuleEmulator::Attach(CVirtualDeviceLink& link)
{
    std::lock_guard lock(m_mutex);
    m_pLink = &link;
    EndUpdateMode();
}

// Runs one request from start to end under the lock: classify, count, unplug fault, mode filter,
// other faults, handler, spoiling, delivery. The order matters, because each step may end the
// request before the later ones see it.
void CModuleEmulator::OnMessage(std::span<const std::uint8_t> message)
{
    std::unique_lock lock(m_mutex);
    if (!m_pLink)
        return;

    const std::optional<ERequestKind> kind = RequestKindOf(message);
    // A message without a known kind or a complete F0 to F7 frame is not counted as a request, so
    // it does not shift the numbers the fault plan refers to.
    const bool bFramed = message.size() >= 2 && message.front() == 0xF0 && message.back() == 0xF7;
    if (!kind || !bFramed) {
        // The normal firmware ignores what it does not know; the update firmware is strict.
        if (m_eMode == EModuleMode::Update)
            RecordViolation("message that is no request: " + std::to_string(message.size()) + " bytes");
        return;
    }

    // Numbers start at 1 and run separately for each kind. Counting comes before the mode filter,
    // so requests ignored in normal mode count too.
    const unsigned nNth = ++m_anRequests[static_cast<std::size_t>(*kind)];
    // The plug is pulled before the request is handled: nothing is carried out and no reply is
    // queued. This also works for requests that normal mode would ignore.
    if (m_faults.unplugOn && m_faults.unplugOn->eKind == *kind && m_faults.unplugOn->nNth == nNth) {
        Deliver(lock, true);
        return;
    }
    if (m_eMode == EModuleMode::Normal && *kind != ERequestKind::Identity)
        return;
    // Set anew for each request that gets this far, back to zero when no late reply is planned. It
    // must be set before the faults and the handler, because Reply adds it to every message it
    // queues.
    const auto late = std::find_if(m_faults.aLateReply.begin(), m_faults.aLateReply.end(),
                                   [&](const SLateReply& f) { return f.eKind == *kind && f.nNth == nNth; });
    m_lateBy = std::chrono::milliseconds(late == m_faults.aLateReply.end() ? 0 : late->nDelayMs);
    // A reply made by a fault goes out as it is; only replies of the real handler can be spoilt
    // afterwards.
    if (!ApplyFaults(*kind, nNth)) {
        Handle(*kind, nNth, message);
        SpoilReplies(*kind, nNth);
    }
    Deliver(lock, false);
}

// Returns true when a fault has taken the place of the handler, so the request changes neither
// session nor memory. The first fault that fits wins: no reply, failed reply, the run of resends,
// then a single planned resend.
bool CModuleEmulator::ApplyFaults(ERequestKind eKind, unsigned nNth)
{
    const auto isThis = [eKind, nNth](const auto& fault) { return fault.eKind == eKind && fault.nNth == nNth; };
    if (std::any_of(m_faults.aNoReply.begin(), m_faults.aNoReply.end(), isThis))
        return true;
    const auto fail = std::find_if(m_faults.aFailReply.begin(), m_faults.aFailReply.end(), isThis);
    if (fail != m_faults.aFailReply.end()) {
        // A kind whose reply has no result byte cannot report a failure, so this fault leaves it
        // unanswered.
        if (HasResultReply(eKind)) {
            const SRequestCode code = *UpdateRequestCode(eKind);
            Reply(eKind, BuildResultReply(code.nGroup, code.nOperation, kResultFailed, fail->strText));
        }
        return true;
    }
    // With nResendFrom 3 and nResendTimes 2, Downloads 3 and 4 are answered with send again and
    // Download 5 is handled. The first test keeps the subtraction from going below zero. These
    // resends do not raise m_nChecksumErrors.
    if (eKind == ERequestKind::Download && nNth >= m_faults.nResendFrom
        && nNth - m_faults.nResendFrom < m_faults.nResendTimes) {
        Reply(eKind, BuildResultReply(0x03, 0x00, kResultSendAgain));
        return true;
    }
    // Send again is decided here rather than in SpoilReplies, because the request must not be
    // carried out. For a kind without a result byte the request is handled as usual.
    const SSpoiltReply* pSpoilt = FindSpoilt(eKind, nNth);
    if (pSpoilt && pSpoilt->eFault == EReplyFault::SendAgain && HasResultReply(eKind)) {
        const SRequestCode code = *UpdateRequestCode(eKind);
        Reply(eKind, BuildResultReply(code.nGroup, code.nOperation, kResultSendAgain));
        return true;
    }
    return false;
}

// The first entry that fits is used. The pointer leads into the constant fault plan, so it stays
// valid as long as the emulator.
const SSpoiltReply* CModuleEmulator::FindSpoilt(ERequestKind eKind, unsigned nNth) const
{
    const auto it = std::find_if(m_faults.aSpoiltReply.begin(), m_faults.aSpoiltReply.end(),
                                 [&](const SSpoiltReply& f) { return f.eKind == eKind && f.nNth == nNth; });
    return it == m_faults.aSpoiltReply.end() ? nullptr : &*it;
}

void CModuleEmulator::SpoilReplies(ERequestKind eKind, unsigned nNth)
{
    const SSpoiltReply* pSpoilt = FindSpoilt(eKind, nNth);
    if (!pSpoilt)
        return;
    // Only this request's replies are waiting to leave.
    const std::size_t nReplies = m_aOutbox.size();
    // The count is taken before the loop, since Duplicated appends to the outbox; with the growing
    // size the loop would go on copying its own copies.
    for (std::size_t i = 0; i < nReplies; ++i) {
        CBytes& reply = m_aOutbox[i].message;
        switch (pSpoilt->eFault) {
        case EReplyFault::SendAgain:
            break;
        case EReplyFault::WrongChecksum:
            if (eKind == ERequestKind::Upload && reply.size() > kShortRequestLength)
                reply[reply.size() - 2] ^= 0x01;  // the checksum byte, kept below 0x80
            break;
        case EReplyFault::OneByteShort:
            // The data is unpacked, shortened by its last byte and built into a new reply, so the
            // loss shows in the data and not as a broken frame. A reply with no data stays as it
            // was.
            if (eKind == ERequestKind::Upload) {
                CBytes data(reply.size());
                const std::optional<std::size_t> nCount = UnpackReplyData(reply, data);
                if (nCount && *nCount > 0) {
                    data.resize(*nCount - 1);
                    reply = BuildUploadReply(data);
                }
            } else if (reply.size() > kShortRequestLength) {
                // Takes out the byte before the last one, so the end of the frame stays in place.
                reply.erase(reply.end() - 2);
            }
            break;
        case EReplyFault::OtherRequest:
            // Rewrites the group and operation so that the reply seems to answer eOther. Replies
            // carry the request's operation plus 0x40, so 0x01 becomes 0x41.
            if (const std::optional<SRequestCode> code = UpdateRequestCode(pSpoilt->eOther)) {
                reply[5] = code->nGroup;
                reply[6] = static_cast<std::uint8_t>(code->nOperation + 0x40);
            }
            break;
        case EReplyFault::Duplicated:
            // The copy is complete before the outbox grows. Growing may move the elements, so the
            // reference must not be used after this call. With an original delay of 10 ms and
            // nDelayMs 50, the copy leaves with 60 ms.
            m_aOutbox.push_back(
                {reply, m_aOutbox[i].delay + std::chrono::milliseconds(pSpoilt->nDelayMs)});
            break;
        }
    }
}

// Checks the length of the simple kinds here and leaves the others to their handlers, which check
// their own format.
void CModuleEmulator::Handle(ERequestKind eKind, unsigned nNth, std::span<const std::uint8_t> message)
{
    switch (eKind) {
    case ERequestKind::Identity:
        if (CheckLength(eKind, message, kIdentityRequestLength))
            Reply(eKind, BuildIdentityReply(m_config.abIdentity));
        break;
    case ERequestKind::ModelName:
        if (CheckLength(eKind, message, kShortRequestLength))
            Reply(eKind, BuildModelNameReply(m_config.strModelCode));
        break;
    case ERequestKind::UpdateModeOn:
        HandleUpdateModeOn(message);
        break;
    // Accepted even when update mode is not on. A block that was selected or partly downloaded is
    // dropped without a violation.
    case ERequestKind::UpdateModeOff:
        if (CheckLength(eKind, message, kShortRequestLength)) {
            EndUpdateMode();
            Accept(eKind);
        }
        break;
    // Only acknowledged: no state changes, and update mode is not required.
    case ERequestKind::UpBaudrate:
    case ERequestKind::BaudrateReset:
        if (CheckLength(eKind, message, kShortRequestLength))
            Accept(eKind);
        break;
    case ERequestKind::SelectDevice:
        HandleSelectDevice(message);
        break;
    case ERequestKind::SelectBlock:
        HandleSelectBlock(message);
        break;
    case ERequestKind::Download:
        HandleDownload(message);
        break;
    case ERequestKind::WriteBlock:
        if (CheckLength(eKind, message, kShortRequestLength))
            HandleWriteBlock();
        break;
    case ERequestKind::CheckSum:
        HandleCheckSum(message);
        break;
    case ERequestKind::Upload:
        HandleUpload(message, nNth);
        break;
    }
}

void CModuleEmulator::HandleUpdateModeOn(std::span<const std::uint8_t> message)
{
    // The keyword lies between the 7 header bytes and F7, so a message of 12 bytes holds 4
    // characters.
    const auto keyword = message.subspan(7, message.size() - kShortRequestLength);
    // Comparing with both end iterators also compares the lengths, so a mere beginning of the
    // keyword fails. A wrong keyword leaves a running session as it is.
    if (!std::equal(keyword.begin(), keyword.end(), m_config.strKeyword.begin(), m_config.strKeyword.end())) {
        Refuse(ERequestKind::UpdateModeOn, "Keyword Error",
               "keyword " + Quoted(keyword) + " where \"" + m_config.strKeyword + "\" was expected");
        return;
    }
    // Switching on again restarts the session: sectors are erased again on their next write.
    EndUpdateMode();
    m_bUpdateModeOn = true;
    m_flash.BeginSession();
    Accept(ERequestKind::UpdateModeOn);
}

// Valid numbers run from 0 to nDeviceCount - 1. Only the fact that a device was selected is kept,
// not which one, and a refused number does not undo an earlier selection.
void CModuleEmulator::HandleSelectDevice(std::span<const std::uint8_t> message)
{
    constexpr ERequestKind eKind = ERequestKind::SelectDevice;
    if (!CheckLength(eKind, message, kSelectDeviceLength) || !CheckUpdateModeOn(eKind))
        return;
    const unsigned nDevice = message[7];
    if (nDevice >= m_config.nDeviceCount) {
        Refuse(eKind, "Device Error", "no device " + std::to_string(nDevice));
        return;
    }
    m_bDeviceSelected = true;
    Accept(eKind);
}

void CModuleEmulator::HandleSelectBlock(std::span<const std::uint8_t> message)
{
    constexpr ERequestKind eKind = ERequestKind::SelectBlock;
    if (!CheckLength(eKind, message, kSelectBlockLength) || !CheckUpdateModeOn(eKind))
        return;
    if (!m_bDeviceSelected) {
        Refuse(eKind, "Device Error", "no device selected");
        return;
    }
    // Eight hex digits of address at byte 7 and eight of length at byte 15, followed by F7 at byte
    // 23, make up the 24 bytes checked above.
    const std::optional<std::uint32_t> nAddress = ParseHex8(message.subspan(7, 8));
    const std::optional<std::uint32_t> nLength = ParseHex8(message.subspan(15, 8));
    if (!nAddress || !nLength) {
        Refuse(eKind, "Format Error", "address or length is not hex-8");
        return;
    }
    // Tested before the range as a whole, so that a bad start is reported as an address error and
    // only a bad extent as a length error.
    if (*nAddress >= CFlashMemory::kSize) {
        Refuse(eKind, "Address Error", "address " + Hex(*nAddress) + " outside the memory");
        return;
    }
    if (*nLength == 0 || !CFlashMemory::Contains(*nAddress, *nLength)) {
        Refuse(eKind, "Length Error", "length " + Hex(*nLength) + " at " + Hex(*nAddress));
        return;
    }
    // A selected block may be replaced while it is still empty. Once data has arrived, it must be
    // written or the session ended or restarted before another can be selected.
    if (m_block && m_block->nReceived > 0) {
        Refuse(eKind, "Block Not Written",
               "block at " + Hex(m_block->nAddress) + " was downloaded but not written");
        return;
    }
    // The buffer gets its full length at once; nReceived alone tells how much of it is filled.
    m_block = SBlock{.nAddress = *nAddress, .data = CBytes(*nLength)};
    Accept(eKind);
}

// Adds one packet to the selected block. A packet that is refused or must be sent again leaves the
// block and nReceived untouched, so the sender can go on from the same offset.
void CModuleEmulator::HandleDownload(std::span<const std::uint8_t> message)
{
    constexpr ERequestKind eKind = ERequestKind::Download;
    if (!CheckUpdateModeOn(eKind) || !CheckBlockSelected(eKind))
        return;
    const std::optional<SDownload> download = ParseDownload(message);
    if (!download) {
        // Parsing has failed already; this only finds the better text. If the count field is
        // readable but does not fit the packet's size, the count is blamed, otherwise the format.
        const std::optional<std::uint32_t> nCount =
            message.size() >= kDownloadFrameLength ? ParseHex4(message.subspan(7, 4)) : std::nullopt;
        if (nCount && message.size() != kDownloadFrameLength + PackedLength(*nCount))
            Refuse(eKind, "Count Error",
                   "count " + std::to_string(*nCount) + " in a packet of " + std::to_string(message.size()) + " bytes");
        else
            Refuse(eKind, "Format Error", "malformed packet of " + std::to_string(message.size()) + " bytes");
        return;
    }
    // Comes before the checks of count and offset, because a packet damaged on the way may hold
    // wrong values there and must not be recorded as a violation for them.
    if (!download->bChecksumOk) {
        ++m_nChecksumErrors;
        Reply(eKind, BuildResultReply(0x03, 0x00, kResultSendAgain));
        return;
    }
    if (download->nCount == 0 || download->nCount > kMaxPacketData) {
        Refuse(eKind, "Count Error", "count " + std::to_string(download->nCount));
        return;
    }
    SBlock& block = *m_block;
    // Packets must follow each other without gaps or repeats: after 256 bytes only offset 256 is
    // taken, and sending offset 0 again is refused.
    if (download->nOffset != block.nReceived) {
        Refuse(eKind, "Offset Error",
               "offset " + Hex(download->nOffset) + " where " + Hex(block.nReceived) + " was expected");
        return;
    }
    // nReceived never passes the block's size, so this subtraction cannot go below zero, whereas
    // adding the count to the offset could overflow.
    if (download->nCount > block.data.size() - block.nReceived) {
        Refuse(eKind, "Length Error",
               "packet of " + std::to_string(download->nCount) + " bytes at offset " + Hex(download->nOffset)
                   + " passes the block's length " + Hex(static_cast<std::uint32_t>(block.data.size())));
        return;
    }
    std::copy(download->data.begin(), download->data.end(), block.data.begin() + block.nReceived);
    block.nReceived += download->nCount;
    Accept(eKind);
}

void CModuleEmulator::HandleWriteBlock()
{
    constexpr ERequestKind eKind = ERequestKind::WriteBlock;
    if (!CheckUpdateModeOn(eKind) || !CheckBlockSelected(eKind))
        return;
    const SBlock& block = *m_block;
    const auto nLength = static_cast<std::uint32_t>(block.data.size());
    // Only a completely downloaded block is written. A refusal here keeps the block, so the
    // missing packets can still follow.
    if (block.nReceived != nLength) {
        Refuse(eKind, "Length Error",
               Hex(block.nReceived) + " of " + Hex(nLength) + " bytes downloaded at " + Hex(block.nAddress));
        return;
    }
    // From here on the write has happened, even if it is refused below for bytes that were not
    // erased. The range therefore counts as last written and the block is used up in both cases.
    // The local reference points into m_block, so it must not be read after the reset.
    const CFlashMemory::SProgramResult result = m_flash.Program(block.nAddress, block.data);
    m_lastWritten = CFlashMemory::SRange{block.nAddress, nLength};
    m_block.reset();
    if (result.nUnerased > 0) {
        Refuse(eKind, "Write Error",
               std::to_string(result.nUnerased) + " bytes programmed without erasing, the first at "
                   + Hex(result.nFirstUnerased));
        return;
    }
    Accept(eKind);
}

void CModuleEmulator::HandleCheckSum(std::span<const std::uint8_t> message)
{
    constexpr ERequestKind eKind = ERequestKind::CheckSum;
    if (!CheckLength(eKind, message, kCheckSumLength) || !CheckUpdateModeOn(eKind))
        return;
    const std::optional<std::uint32_t> nAddress = ParseHex8(message.subspan(7, 8));
    const std::optional<std::uint32_t> nLength = ParseHex8(message.subspan(15, 8));
    const std::optional<std::uint32_t> nSum = ParseHex4(message.subspan(23, 4));
    if (!nAddress || !nLength || !nSum) {
        Refuse(eKind, "Format Error", "address, length or sum is not hex");
        return;
    }
    // Only the block just written or the range just read can be checked.
    if (!Matches(m_lastWritten, *nAddress, *nLength) && !Matches(m_lastUploaded, *nAddress, *nLength)) {
        // Picks the reply text: if one of the two ranges starts at this address, only the length
        // can be wrong.
        const bool bAddressKnown = (m_lastWritten && m_lastWritten->nAddress == *nAddress)
                                   || (m_lastUploaded && m_lastUploaded->nAddress == *nAddress);
        Refuse(eKind, bAddressKnown ? "Length Error" : "Address Error",
               "range " + Hex(*nAddress) + " + " + Hex(*nLength) + " was neither written nor read last");
        return;
    }
    // Summed over the memory itself, not over the downloaded data. The request has room for four
    // hex digits, so only the low 16 bits count: a sum of 0x12345 is compared as 0x2345.
    const std::uint32_t nMemorySum = DataSum(m_flash.Read(*nAddress, *nLength)) & 0xFFFF;
    if (*nSum != nMemorySum) {
        Refuse(eKind, "Sum Error", "sum " + Hex(*nSum) + " where memory at " + Hex(*nAddress) + " sums to " + Hex(nMemorySum));
        return;
    }
    Accept(eKind);
}

void CModuleEmulator::HandleUpload(std::span<const std::uint8_t> message, unsigned nNth)
{
    constexpr ERequestKind eKind = ERequestKind::Upload;
    if (!CheckLength(eKind, message, kUploadRequestLength) || !CheckUpdateModeOn(eKind))
        return;
    const std::optional<std::uint32_t> nLength = ParseHex4(message.subspan(7, 4));
    const std::optional<std::uint32_t> nAbsolute = ParseHex8(message.subspan(11, 8));
    if (!nLength || !nAbsolute) {
        Refuse(eKind, "Format Error", "length or address is not hex");
        return;
    }
    // The base is tested first, because subtracting it from a smaller unsigned address would wrap
    // round to a large one.
    if (*nAbsolute < CFlashMemory::kReadBase
        || !CFlashMemory::Contains(*nAbsolute - CFlashMemory::kReadBase, *nLength)) {
        Refuse(eKind, "Address Error",
               "absolute address " + Hex(*nAbsolute) + " + " + Hex(*nLength) + " outside the memory");
        return;
    }
    // Uploads name addresses that start at kReadBase, while blocks and check sums count from zero.
    // The range is remembered in the second form, so a later Check Sum can match it.
    const std::uint32_t nAddress = *nAbsolute - CFlashMemory::kReadBase;
    CBytes abReply = BuildUploadReply(m_flash.Read(nAddress, *nLength));
    // Only the reply is damaged; the range still counts as read. An upload of no data is left
    // intact.
    if (nNth == m_faults.nCorruptUpload && *nLength > 0)
        abReply[abReply.size() - 2] ^= 0x01;  // the checksum byte, kept below 0x80
    m_lastUploaded = CFlashMemory::SRange{nAddress, *nLength};
    Reply(eKind, std::move(abReply));
}

// The length must be exact. On false the refusal is already recorded and, where possible, queued,
// so the caller only has to return; the two checks below work the same way.
bool CModuleEmulator::CheckLength(ERequestKind eKind, std::span<const std::uint8_t> message, std::size_t nExpected)
{
    if (message.size() == nExpected)
        return true;
    Refuse(eKind, "Length Error",
           std::to_string(message.size()) + " bytes where " + std::to_string(nExpected) + " were expected");
    return false;
}

bool CModuleEmulator::CheckUpdateModeOn(ERequestKind eKind)
{
    if (m_bUpdateModeOn)
        return true;
    Refuse(eKind, "Mode Error", "update mode is not on");
    return false;
}

bool CModuleEmulator::CheckBlockSelected(ERequestKind eKind)
{
    if (m_block)
        return true;
    Refuse(eKind, "Block Not Selected", "no block selected");
    return false;
}

// Forgets everything that belongs to a session, including the ranges Check Sum accepts, but not
// the memory. Call it with m_mutex held.
void CModuleEmulator::EndUpdateMode()
{
    m_bUpdateModeOn = false;
    m_bDeviceSelected = false;
    m_block.reset();
    m_lastWritten.reset();
    m_lastUploaded.reset();
}

// Only queues the message; Deliver sends it. The delays add up: a Write Block delay of 30 ms and a
// late reply of 50 ms give 80 ms.
void CModuleEmulator::Reply(ERequestKind eKind, CBytes message)
{
    const std::chrono::milliseconds delay(eKind == ERequestKind::WriteBlock ? m_faults.nWriteBlockDelayMs : 0);
    m_aOutbox.push_back({std::move(message), delay + m_lateBy});
}

// For kinds that have an update request code only, since the code is read without a test.
void CModuleEmulator::Accept(ERequestKind eKind)
{
    const SRequestCode code = *UpdateRequestCode(eKind);
    Reply(eKind, BuildResultReply(code.nGroup, code.nOperation, kResultOk));
}

// The short reply text goes to the sender and the detail only into the violation list: "Device
// Error" is sent while "no device 5" is recorded.
void CModuleEmulator::Refuse(ERequestKind eKind, std::string_view strReplyText, const std::string& strDetail)
{
    RecordViolation(std::string(RequestKindName(eKind)) + ": " + strDetail);
    if (!HasResultReply(eKind))
        return;
    const SRequestCode code = *UpdateRequestCode(eKind);
    Reply(eKind, BuildResultReply(code.nGroup, code.nOperation, kResultFailed, strReplyText));
}

void CModuleEmulator::RecordViolation(std::string strText)
{
    m_astrViolations.push_back(std::move(strText));
}

// Call it with the lock held and m_pLink set; it returns with the lock released, so the caller
// must not touch the state afterwards. Sending happens unlocked because a link that calls back
// into the module on the same thread would lock m_mutex twice.
void CModuleEmulator::Deliver(std::unique_lock<std::mutex>& lock, bool bUnplug)
{
    std::vector<SReply> aReplies = std::exchange(m_aOutbox, {});
    CVirtualDeviceLink* pLink = m_pLink;
    if (bUnplug) {
        // Cleared before unlocking, so a message that arrives while the link is being unplugged is
        // already ignored.
        m_pLink = nullptr;
        EndUpdateMode();
    }
    lock.unlock();
    for (SReply& reply : aReplies)
        pLink->Send(std::move(reply.message), reply.delay);
    if (bUnplug)
        pLink->Unplug();
}

// The link stays attached, and counts and violations are kept.
void CModuleEmulator::SetMode(EModuleMode eMode)
{
    std::lock_guard lock(m_mutex);
    m_eMode = eMode;
    EndUpdateMode();
}

void CModuleEmulator::Unplug()
{
    std::unique_lock lock(m_mutex);
    // Without a link there is nothing to pull, so a second call does nothing.
    if (m_pLink)
        Deliver(lock, true);
}

void CModuleEmulator::SendMemoryDump(std::uint32_t nFirst, std::uint32_t nSecond, std::span<const std::uint8_t> data)
{
    std::unique_lock lock(m_mutex);
    if (!m_pLink)
        return;
    // Goes past Reply, so neither a late reply nor another planned fault touches it, and it is
    // sent in either mode.
    m_aOutbox.push_back({BuildMemoryDump(nFirst, nSecond, data), std::chrono::milliseconds(0)});
    Deliver(lock, false);
}

unsigned CModuleEmulator::RequestCount(ERequestKind eKind) const
{
    std::lock_guard lock(m_mutex);
    return m_anRequests[static_cast<std::size_t>(eKind)];
}

std::vector<std::string> CModuleEmulator::Violations() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made before the lock is released, so the caller can read it while new messages
    // arrive. Flash relies on the same order.
    return m_astrViolations;
}

unsigned CModuleEmulator::ChecksumErrorCount() const
{
    std::lock_guard lock(m_mutex);
    return m_nChecksumErrors;
}

bool CModuleEmulator::IsUpdateModeOn() const
{
    std::lock_guard lock(m_mutex);
    return m_bUpdateModeOn;
}

CFlashMemory CModuleEmulator::Flash() const
{
    std::lock_guard lock(m_mutex);
    return m_flash;
}
