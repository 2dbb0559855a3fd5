#include "protocol/sysex_codec.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kEnd = 0xF7;

// Byte positions shared by the update-protocol messages.
constexpr std::size_t kPayloadPos = 7;
constexpr std::size_t kTextPos = 8;
constexpr std::size_t kDownloadDataPos = 19;
constexpr std::size_t kGroupSize = 7;
constexpr std::size_t kMaxModelName = 104;

constexpr std::array<std::uint8_t, 6> kIdentityReplyHeader{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x43};
constexpr std::array<std::uint8_t, 5> kMemoryDumpHeader{0xF0, 0x43, 0x73, 0x01, 0x12};
constexpr std::size_t kMemoryDumpDataPos = 21;

void AppendHexDigits(std::uint32_t nValue, int nDigits, std::string& strText)
{
    for (int nShift = 4 * (nDigits - 1); nShift >= 0; nShift -= 4) {
        const auto nDigit = static_cast<char>((nValue >> nShift) & 0x0F);
        strText.push_back(nDigit <= 9 ? static_cast<char>('0' + nDigit) : static_cast<char>('A' + nDigit - 10));
    }
}

std::optional<std::uint32_t> ParseDigits(std::span<const std::uint8_t> field, std::size_t nDigits, bool bText)
{
    if (field.size() != nDigits)
        return std::nullopt;
    std::uint32_t nValue = 0;
    for (std::uint8_t b : field) {
        std::uint32_t nDigit = 0;
        if (!bText && b <= 0x0F)
            nDigit = b;
        else if (bText && b >= '0' && b <= '9')
            nDigit = b - '0';
        else if (bText && b >= 'A' && b <= 'F')
            nDigit = b - 'A' + 10;
        else
            return std::nullopt;
        nValue = (nValue << 4) | nDigit;
    }
    return nValue;
}

void AppendText(std::string_view strText, CBytes& out)
{
    out.insert(out.end(), strText.begin(), strText.end());
}

CBytes UpdateRequest(std::uint8_t nGroup, std::uint8_t nOperation)
{
    CBytes out(kUpdateHeader.begin(), kUpdateHeader.end());
    out.push_back(nGroup);
    out.push_back(nOperation);
    return out;
}

CBytes FixedRequest(std::uint8_t nGroup, std::uint8_t nOperation)
{
    CBytes out = UpdateRequest(nGroup, nOperation);
    out.push_back(kEnd);
    return out;
}

std::uint8_t ChecksumOfSum(std::uint32_t nSum)
{
    return static_cast<std::uint8_t>((0u - nSum) & 0x7F);
}

bool HasPrefix(std::span<const std::uint8_t> message, std::span<const std::uint8_t> prefix)
{
    return message.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), message.begin());
}

// Text bytes from nFrom up to the first F7 (or the end of the message).
std::string TextUpToEnd(std::span<const std::uint8_t> message, std::size_t nFrom, std::size_t nMax)
{
    if (message.size() <= nFrom)
        return {};
    const auto rest = message.subspan(nFrom);
    const auto itEnd = std::find(rest.begin(), rest.begin() + std::min(rest.size(), nMax), kEnd);
    return std::string(rest.begin(), itEnd);
}

// Reverses PackData for exactly nCount data bytes of well-formed groups.
CBytes UnpackGroups(std::span<const std::uint8_t> packed, std::size_t nCount)
{
    CBytes data;
    data.reserve(nCount);
    std::size_t nPos = 0;
    while (data.size() < nCount) {
        const std::uint8_t nHeader = packed[nPos++];
        for (std::size_t j = 0; j < kGroupSize && data.size() < nCount; ++j) {
            const auto nHigh = static_cast<std::uint8_t>((nHeader << (j + 1)) & 0x80);
            data.push_back(packed[nPos++] | nHigh);
        }
    }
    return data;
}

}  // namespace

std::string AppendHex8(std::uint32_t nValue, std::string strText)
{
    AppendHexDigits(nValue, 8, strText);
    return strText;
}

std::string AppendHex4(std::uint32_t nValue, std::string strText)
{
    AppendHexDigits(nValue & 0xFFFF, 4, strText);
    return strText;
}

void AppendNibble8(std::uint32_t nValue, CBytes& out)
{
    for (int nShift = 28; nShift >= 0; nShift -= 4)
        out.push_back(static_cast<std::uint8_t>((nValue >> nShift) & 0x0F));
}

std::optional<std::uint32_t> ParseHex8(std::span<const std::uint8_t> field)
{
    return ParseDigits(field, 8, true);
}

std::optional<std::uint32_t> ParseHex4(std::span<const std::uint8_t> field)
{
    return ParseDigits(field, 4, true);
}

std::optional<std::uint32_t> ParseNibble8(std::span<const std::uint8_t> field)
{
    return ParseDigits(field, 8, false);
}

bool CSpanByteSource::NextByte(std::uint8_t& b)
{
    if (m_nPos >= m_data.size())
        return false;
    b = m_data[m_nPos++];
    return true;
}

std::size_t PackData(CByteSource& source, std::size_t n, CBytes& out)
{
    std::size_t nHeaderPos = out.size();
    out.push_back(0);
    std::uint8_t nHeader = 0;
    unsigned k = 1;
    std::size_t nTaken = 0;
    std::uint8_t b = 0;
    while (nTaken < n && source.NextByte(b)) {
        ++nTaken;
        if (b & 0x80)
            nHeader |= static_cast<std::uint8_t>(0x80 >> k);
        out.push_back(b & 0x7F);
        if (++k == 8) {
            out[nHeaderPos] = nHeader;
            nHeader = 0;
            k = 1;
            nHeaderPos = out.size();
            out.push_back(0);
        }
    }
    // A header with no data after it is not sent.
    if (k == 1)
        out.pop_back();
    else
        out[nHeaderPos] = nHeader;
    return nTaken;
}

std::uint8_t SevenBitChecksum(std::span<const std::uint8_t> bytes)
{
    std::uint32_t nSum = 0;
    for (std::uint8_t b : bytes)
        nSum += b;
    return ChecksumOfSum(nSum);
}

std::uint32_t DataSum(std::span<const std::uint8_t> data)
{
    std::uint32_t nSum = 0;
    for (std::uint8_t b : data)
        nSum += b;
    return nSum;
}

CBytes BuildUpdateModeOn(std::string_view strKeyword)
{
    CBytes out = UpdateRequest(0x00, 0x00);
    AppendText(strKeyword, out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildUpdateModeOff() { return FixedRequest(0x00, 0x01); }

CBytes BuildModelNameRequest() { return FixedRequest(0x00, 0x02); }

CBytes BuildSelectDevice(std::uint8_t nDevice)
{
    CBytes out = UpdateRequest(0x01, 0x01);
    out.push_back(nDevice);
    out.push_back(kEnd);
    return out;
}

CBytes BuildSelectBlock(std::uint32_t nAddress, std::uint32_t nLength)
{
    CBytes out = UpdateRequest(0x01, 0x02);
    AppendText(AppendHex8(nLength, AppendHex8(nAddress)), out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildUploadRequest(std::uint32_t nLength, std::uint32_t nAbsoluteAddress)
{
    CBytes out = UpdateRequest(0x03, 0x01);
    AppendText(AppendHex8(nAbsoluteAddress, AppendHex4(nLength)), out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildWriteBlock() { return FixedRequest(0x04, 0x01); }

CBytes BuildCheckSum(std::uint32_t nAddress, std::uint32_t nLength, std::uint32_t nSum)
{
    CBytes out = UpdateRequest(0x04, 0x02);
    AppendText(AppendHex4(nSum, AppendHex8(nLength, AppendHex8(nAddress))), out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildUpBaudrate() { return FixedRequest(0x05, 0x00); }

CBytes BuildBaudrateReset() { return FixedRequest(0x05, 0x01); }

CBytes BuildIdentityRequest() { return {0xF0, 0x7E, 0x00, 0x06, 0x01, kEnd}; }

std::size_t BuildDownload(std::uint32_t nCount, std::uint32_t nOffset, CByteSource& source, CBytes& out)
{
    out = UpdateRequest(0x03, 0x00);
    AppendText(AppendHex8(nOffset, AppendHex4(nCount)), out);
    const std::size_t nTaken = PackData(source, nCount, out);
    out.push_back(SevenBitChecksum(std::span(out).subspan(kPayloadPos)));
    out.push_back(kEnd);
    return nTaken;
}

CBytes BuildResultReply(std::uint8_t nGroup, std::uint8_t nOperation, std::uint8_t nResult, std::string_view strText)
{
    CBytes out = UpdateRequest(nGroup, static_cast<std::uint8_t>(nOperation + 0x40));
    out.push_back(nResult);
    AppendText(strText, out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildModelNameReply(std::string_view strModelCode)
{
    CBytes out = UpdateRequest(0x00, 0x42);
    AppendText(strModelCode, out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildUploadReply(std::span<const std::uint8_t> data)
{
    CBytes out = UpdateRequest(0x03, 0x41);
    if (!data.empty()) {
        CSpanByteSource source(data);
        PackData(source, data.size(), out);
        std::uint32_t nSum = 0;
        for (std::uint8_t b : data)
            nSum += b & 0x7F;
        // Sent also after a full last group: the reader takes the byte
        // before F7 as the checksum whenever F7 is two bytes ahead.
        out.push_back(ChecksumOfSum(nSum));
    }
    out.push_back(kEnd);
    return out;
}

CBytes BuildIdentityReply(const std::array<std::uint8_t, 4>& identity)
{
    CBytes out(kIdentityReplyHeader.begin(), kIdentityReplyHeader.end());
    out.insert(out.end(), identity.begin(), identity.end());
    // Software revision: part of the universal reply, not examined.
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x00});
    out.push_back(kEnd);
    return out;
}

CBytes BuildMemoryDump(std::uint32_t nFirst, std::uint32_t nSecond, std::span<const std::uint8_t> data)
{
    CBytes out(kMemoryDumpHeader.begin(), kMemoryDumpHeader.end());
    AppendNibble8(nFirst, out);
    AppendNibble8(nSecond, out);
    for (std::uint8_t b : data) {
        out.push_back(b >> 4);
        out.push_back(b & 0x0F);
    }
    out.push_back(kEnd);
    return out;
}

std::optional<SDownload> ParseDownload(std::span<const std::uint8_t> message)
{
    static constexpr std::array<std::uint8_t, 7> kDownloadHeader{0xF0, 0x43, 0x50, 0x03, 0x00, 0x03, 0x00};
    if (!HasPrefix(message, kDownloadHeader) || message.size() < kDownloadDataPos + 2)
        return std::nullopt;
    const auto nCount = ParseHex4(message.subspan(7, 4));
    const auto nOffset = ParseHex8(message.subspan(11, 8));
    if (!nCount || !nOffset)
        return std::nullopt;
    const std::size_t nPacked = PackedLength(*nCount);
    if (message.size() != kDownloadDataPos + nPacked + 2 || message.back() != kEnd)
        return std::nullopt;
    const auto body = message.subspan(kPayloadPos, message.size() - kPayloadPos - 1);
    if (std::any_of(body.begin(), body.end(), [](std::uint8_t b) { return b >= 0x80; }))
        return std::nullopt;

    SDownload download;
    download.nCount = *nCount;
    download.nOffset = *nOffset;
    download.data = UnpackGroups(message.subspan(kDownloadDataPos, nPacked), *nCount);
    download.bChecksumOk = SevenBitChecksum(body.first(body.size() - 1)) == body.back();
    return download;
}

std::optional<std::size_t> UnpackReplyData(std::span<const std::uint8_t> message, std::span<std::uint8_t> dest)
{
    // -1 past the end of the message, so that a cut-off message fails.
    const auto ByteAt = [&](std::size_t nPos) { return nPos < message.size() ? int{message[nPos]} : -1; };

    std::size_t nPos = kPayloadPos;
    if (ByteAt(nPos) == kEnd)
        return 0;

    std::size_t n = 0;
    std::uint32_t nSum = 0;
    for (;;) {
        const int nHeader = ByteAt(nPos++);
        if (nHeader < 0)
            return std::nullopt;
        for (std::size_t j = 0; j < kGroupSize; ++j) {
            const int nData = ByteAt(nPos);
            if (nData < 0 || nData == kEnd || n == dest.size())
                return std::nullopt;
            const auto nHigh = static_cast<std::uint8_t>((nHeader << (j + 1)) & 0x80);
            dest[n++] = static_cast<std::uint8_t>(nData | nHigh);
            nSum += static_cast<std::uint32_t>(nData);
            ++nPos;

            // A byte followed by F7 is the checksum. A failed check yields
            // nothing, also where the bytes would read as a full group
            // without checksum: six data bytes and a corrupted checksum must
            // not pass for seven data bytes.
            const int nNext = ByteAt(nPos);
            if (nNext != kEnd && ByteAt(nPos + 1) == kEnd) {
                if (((static_cast<std::uint32_t>(nNext) + nSum) & 0x7F) == 0)
                    return n;
                return std::nullopt;
            }
        }
    }
}

EMessageKind ClassifyMessage(std::span<const std::uint8_t> message)
{
    if (message.size() < 2 || message[0] != kStart)
        return EMessageKind::Ignored;
    if (message[1] == 0x43) {
        // Bytes 5 and 6 name the reply, so both must be there.
        if (message.size() >= 7 && (message[2] & 0xF0) == 0x50 && message[3] == 0x03)
            return EMessageKind::UpdateReply;
        if (HasPrefix(message, kMemoryDumpHeader))
            return EMessageKind::MemoryDump;
        return EMessageKind::Ignored;
    }
    // The identity bytes 6-9 are what the reply is read for.
    if (HasPrefix(message, kIdentityReplyHeader) && message.size() >= 10)
        return EMessageKind::IdentityReply;
    return EMessageKind::Ignored;
}

std::uint32_t ReplyCommand(std::uint8_t nGroup, std::uint8_t nOperation)
{
    switch ((nGroup << 8) | nOperation) {
    case 0x0040: return 10139;
    case 0x0041: return 10107;
    case 0x0042: return 10108;
    case 0x0141: return 10140;
    case 0x0142: return 1030;
    case 0x0340: return 10137;
    case 0x0341: return 10181;
    case 0x0441: return 10134;
    case 0x0442: return 10135;
    case 0x0540: return 10133;
    case 0x0541: return 10154;
    case 0x0543: return 10136;
    default: return 0;
    }
}

std::string ResultText(std::span<const std::uint8_t> message)
{
    return TextUpToEnd(message, kTextPos, message.size());
}

std::string ModelNameOf(std::span<const std::uint8_t> message)
{
    return TextUpToEnd(message, kPayloadPos, kMaxModelName);
}

std::array<std::uint8_t, 4> IdentityOf(std::span<const std::uint8_t> message)
{
    std::array<std::uint8_t, 4> identity{};
    const std::size_t nFrom = kIdentityReplyHeader.size();
    for (std::size_t i = 0; i < identity.size() && nFrom + i < message.size(); ++i)
        identity[i] = message[nFrom + i];
    return identity;
}

std::optional<SMemoryDump> ParseMemoryDump(std::span<const std::uint8_t> message)
{
    if (!HasPrefix(message, kMemoryDumpHeader) || message.size() < kMemoryDumpDataPos)
        return std::nullopt;
    const auto nFirst = ParseNibble8(message.subspan(5, 8));
    const auto nSecond = ParseNibble8(message.subspan(13, 8));
    if (!nFirst || !nSecond)
        return std::nullopt;
    const auto nibbles = message.subspan(kMemoryDumpDataPos);
    const auto itEnd = std::find(nibbles.begin(), nibbles.end(), kEnd);
    if (itEnd == nibbles.end())
        return std::nullopt;

    SMemoryDump dump;
    dump.nFirst = *nFirst;
    dump.nSecond = *nSecond;
    const auto nPairs = static_cast<std::size_t>(std::distance(nibbles.begin(), itEnd)) / 2;
    dump.data.reserve(nPairs);
    for (std::size_t i = 0; i < nPairs; ++i)
        dump.data.push_back(static_cast<std::uint8_t>(nibbles[2 * i] * 16 + nibbles[2 * i + 1]));
    return dump;
}
