/*
 * Builds, recognises and reads the SysEx messages of the update protocol. Data travels in groups
 * of up to seven bytes behind a header that holds their top bits, so that every byte sent stays
 * below 0x80. Packing and unpacking go in stages from wide vectors down to single bytes, which
 * share the pointers and the count left and gather the sum for the checksum on the way. For
 * received messages ClassifyMessage names the kind; the parsers of downloads, upload replies and
 * memory dumps answer malformed input with nullopt.
 */
#include "protocol/sysex_codec.h"

#include "protocol/avx2_groups.h"
#include "protocol/byte_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <numeric>

namespace {

constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kEnd = 0xF7;

// Byte positions shared by the update-protocol messages.
constexpr std::size_t kPayloadPos = 7;
// A result reply has its result byte at 7, so its text starts one place later.
constexpr std::size_t kTextPos = 8;
// Four hex digits of count (7 to 10) and eight of offset (11 to 18) come before the packed data.
constexpr std::size_t kDownloadDataPos = 19;
constexpr std::size_t kGroupSize = 7;
constexpr std::size_t kMaxModelName = 104;

constexpr std::array<std::uint8_t, 6> kIdentityReplyHeader{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x43};
constexpr std::array<std::uint8_t, 5> kMemoryDumpHeader{0xF0, 0x43, 0x73, 0x01, 0x12};
// Five header bytes and two values of eight nibbles each: 5 + 8 + 8 = 21.
constexpr std::size_t kMemoryDumpDataPos = 21;

// Writes the lowest nDigits nibbles, highest first, in the upper case that ParseDigits expects.
// With four digits, 0x1AB passes the shifts 12, 8, 4 and 0 and becomes 01AB.
void AppendHexDigits(std::uint32_t nValue, int nDigits, std::string& strText)
{
    for (int nShift = 4 * (nDigits - 1); nShift >= 0; nShift -= 4) {
        const auto nDigit = static_cast<char>((nValue >> nShift) & 0x0F);
        strText.push_back(nDigit <= 9 ? static_cast<char>('0' + nDigit) : static_cast<char>('A' + nDigit - 10));
    }
}

// Reads ASCII digits when bText is set, otherwise raw nibbles 00 to 0F. A field of another length
// or any other byte, lower-case letters included, gives nullopt. The callers ask for 4 or 8
// digits, which fit 32 bits.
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

// Leaves the message open: the caller adds its fields and then the closing F7.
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

// The 7-bit value that brings the sum up to a multiple of 128: 0x123 gives 0x5D, and 0x123 + 0x5D
// = 0x180. A sum that wrapped around 32 bits still gives the right value, since 2^32 is itself a
// multiple of 128.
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
    // Without an F7 among the first nMax bytes the search ends at that limit, and the text is cut
    // there instead of being refused.
    const auto itEnd = std::find(rest.begin(), rest.begin() + std::min(rest.size(), nMax), kEnd);
    return std::string(rest.begin(), itEnd);
}

// Bit 7 of each of the seven data bytes of a group, from its header: the
// header's bit 6 belongs to the first byte, bit 0 to the seventh.
constexpr std::array<std::uint64_t, 128> kHighBits = [] {
    std::array<std::uint64_t, 128> table{};
    for (std::uint64_t nHeader = 0; nHeader < table.size(); ++nHeader) {
        // Header 0x40 gives bit 7, the top of the first byte, and header 0x01 gives bit 55, the
        // top of the seventh. The eighth byte of every entry stays zero.
        for (std::uint64_t j = 0; j < kGroupSize; ++j)
            table[nHeader] |= ((nHeader >> (6 - j)) & 1) << (8 * j + 7);
    }
    return table;
}();

// Reverses PackData for n data bytes of well-formed groups at pIn into
// pOut, which has room for exactly n; returns the sum of the data bytes as
// they arrived, headers excluded.
std::uint32_t UnpackGroups(const std::uint8_t* pIn, std::size_t n, std::uint8_t* pOut)
{
    std::size_t nLeft = n;
    std::uint32_t nSum = 0;
    // Each stage moves pIn, pOut and nLeft past the groups it did and leaves the rest to the next.
    // With n = 50 and both vector stages present, AVX2 takes 28 and leaves 22, one 16-byte vector
    // takes 14 and leaves 8, a word takes 7, and the byte loop takes the last one.
    if (Avx2Groups::Available())
        nSum += Avx2Groups::Unpack(pIn, nLeft, pOut);
#if defined(__SSE2__)
    {
        // Two groups per 16-byte vector: the data bytes moved down by one and
        // two places over the headers. A vector writes two bytes past its
        // groups, which later groups overwrite.
        const __m128i kFirstGroup = _mm_set_epi64x(0, 0x00FFFFFFFFFFFFFFll);
        const __m128i kSecondGroup = _mm_set_epi64x(0x0000FFFFFFFFFFFFll, static_cast<long long>(0xFF00000000000000ull));
        __m128i sums = _mm_setzero_si128();
        // The bound is 16 and not 14 because the store writes 16 bytes and pOut has room for no
        // more than n.
        for (; nLeft >= 16; nLeft -= 2 * kGroupSize, pIn += 16, pOut += 2 * kGroupSize) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn));
            // Bytes 1 to 7 land in places 0 to 6 and bytes 9 to 15 in places 7 to 13; the masks
            // remove the headers and whatever the other group shifted in.
            const __m128i data = _mm_or_si128(_mm_and_si128(_mm_srli_si128(raw, 1), kFirstGroup),
                                              _mm_and_si128(_mm_srli_si128(raw, 2), kSecondGroup));
            // Summed before the top bits are put back, because the checksum counts the bytes as
            // they arrived. Each 64-bit half collects the sum of its own eight bytes.
            sums = _mm_add_epi64(sums, _mm_sad_epu8(data, _mm_setzero_si128()));
            // The mask keeps the index inside the table of 128 entries whatever the header byte
            // holds.
            const std::uint64_t nHigh1 = kHighBits[pIn[0] & 0x7F];
            const std::uint64_t nHigh2 = kHighBits[pIn[8] & 0x7F];
            // The second group starts at place 7, across the middle of the vector: its first top
            // bit goes to the top byte of the low half, the other six to the high half.
            const __m128i high = _mm_set_epi64x(static_cast<long long>(nHigh2 >> 8),
                                                static_cast<long long>(nHigh1 | (nHigh2 << 56)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_or_si128(data, high));
        }
        nSum += static_cast<std::uint32_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    if constexpr (Lanes::kAvailable) {
        for (; nLeft >= kGroupSize; nLeft -= kGroupSize, pIn += 8, pOut += kGroupSize) {
            // The shift drops the header, which sits in the lowest byte, and moves the seven data
            // bytes into place. The store below writes just those seven, so a full last group may
            // end exactly where pOut's room ends.
            const std::uint64_t nData = Lanes::Load(pIn) >> 8;
            nSum += Lanes::SumWord(nData);
            Lanes::Store(pOut, nData | kHighBits[pIn[0] & 0x7F], kGroupSize);
        }
    }
    // Also takes a short last group, a header with fewer than seven data bytes.
    while (nLeft > 0) {
        const std::size_t nGroup = std::min(nLeft, kGroupSize);
        const std::uint8_t nHeader = pIn[0];
        for (std::size_t j = 0; j < nGroup; ++j) {
            nSum += pIn[j + 1];
            // The shift by j + 1 brings header bit 6 - j up to bit 7: header 0x20 and data byte
            // 0x05 at j = 1 give 0x85.
            pOut[j] = static_cast<std::uint8_t>(pIn[j + 1] | ((nHeader << (j + 1)) & 0x80));
        }
        pIn += nGroup + 1;
        pOut += nGroup;
        nLeft -= nGroup;
    }
    return nSum;
}

}  // namespace

// Takes the text so far and returns it extended, so that calls can be nested; the innermost call
// writes the first field.
std::string AppendHex8(std::uint32_t nValue, std::string strText)
{
    AppendHexDigits(nValue, 8, strText);
    return strText;
}

// Keeps the low 16 bits alone: 0x12345 becomes 2345.
std::string AppendHex4(std::uint32_t nValue, std::string strText)
{
    AppendHexDigits(nValue & 0xFFFF, 4, strText);
    return strText;
}

// Raw nibbles, highest first, not text: 0x12 becomes six zero bytes, then 01 02.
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

// Hands out the next bytes without copying them and moves past them. Near the end there are fewer
// than nMax, and after it the span is empty.
std::span<const std::uint8_t> CSpanByteSource::Take(std::size_t nMax)
{
    const auto taken = m_data.subspan(m_nPos, std::min(nMax, m_data.size() - m_nPos));
    m_nPos += taken.size();
    return taken;
}

namespace {

#if defined(__SSE2__)
// A group's header from the high bits of its bytes, first byte lowest.
constexpr std::array<std::uint8_t, 128> kReversed7 = [] {
    std::array<std::uint8_t, 128> table{};
    for (unsigned nBits = 0; nBits < table.size(); ++nBits) {
        // The mask of high bits has the first byte in bit 0, while the header wants it in bit 6:
        // 0x01 becomes 0x40, and 0x03 becomes 0x60.
        for (unsigned k = 0; k < kGroupSize; ++k)
            table[nBits] |= static_cast<std::uint8_t>(((nBits >> k) & 1) << (6 - k));
    }
    return table;
}();
#endif

// Appends bytes packed, a group per 7 bytes, and returns the sum of the
// bytes appended. Whole groups are read as words and vectors, which never
// reach past the bytes: the last bytes go one by one.
std::uint32_t AppendGroups(std::span<const std::uint8_t> bytes, CBytes& out)
{
    std::uint32_t nSum = 0;
    // Kept as an offset because the resize may move the buffer; pOut is taken after it. For the
    // same reason bytes must not point into out.
    const std::size_t nOld = out.size();
    // The stages below write through a bare pointer and must fill this room exactly: 10 bytes take
    // 12 places, as 1 + 7 and 1 + 3.
    out.resize(nOld + PackedLength(bytes.size()));
    std::uint8_t* pOut = out.data() + nOld;
    const std::uint8_t* pIn = bytes.data();
    std::size_t nLeft = bytes.size();
    if (Avx2Groups::Available())
        nSum += Avx2Groups::Pack(pIn, nLeft, pOut);
#if defined(__SSE2__)
    {
        // Two groups per 16-byte vector: the high bits as a mask, the data
        // bytes moved up by one and two places to make room for the headers.
        // A vector reads two bytes past its groups.
        const __m128i k7F = _mm_set1_epi8(0x7F);
        const __m128i kFirstGroup = _mm_set_epi64x(0, -1);
        // Clears place 8 for the second header. Place 0 needs no mask, since the shift by one
        // already fills it with zero.
        const __m128i kSecondGroup = _mm_set_epi64x(static_cast<long long>(0xFFFFFFFFFFFFFF00ull), 0);
        __m128i sums = _mm_setzero_si128();
        const auto packPair = [&](const std::uint8_t* pFrom, std::uint8_t* pTo) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pFrom));
            const auto nHigh = static_cast<unsigned>(_mm_movemask_epi8(raw));
            const __m128i data = _mm_and_si128(raw, k7F);
            // Mask bits 0 to 6 belong to the first group and bits 7 to 13 to the second; the two
            // bytes read in excess show up in bits 14 and 15 and are dropped. The headers land in
            // places 0 and 8.
            const __m128i headers = _mm_set_epi64x(kReversed7[(nHigh >> 7) & 0x7F], kReversed7[nHigh & 0x7F]);
            const __m128i packed = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_si128(data, 1), kFirstGroup),
                                                             _mm_and_si128(_mm_slli_si128(data, 2), kSecondGroup)),
                                                headers);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pTo), packed);
            // This sum includes the headers, as a Download's checksum requires.
            return _mm_sad_epu8(packed, _mm_setzero_si128());
        };
        // Two bytes are held back for the vector's longer read: 30 bytes left make two pairs, 29
        // only one.
        const std::size_t nPairs = nLeft >= 2 ? (nLeft - 2) / (2 * kGroupSize) : 0;
        std::size_t i = 0;
        for (; i + 2 <= nPairs; i += 2, pIn += 4 * kGroupSize, pOut += 32) {
            const __m128i first = packPair(pIn, pOut);
            const __m128i second = packPair(pIn + 2 * kGroupSize, pOut + 16);
            sums = _mm_add_epi64(sums, _mm_add_epi64(first, second));
        }
        // An odd pair is left over: with three pairs the loop above stops at i = 2.
        if (i < nPairs) {
            sums = _mm_add_epi64(sums, packPair(pIn, pOut));
            pIn += 2 * kGroupSize;
            pOut += 16;
        }
        nSum += static_cast<std::uint32_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        // The loops moved the pointers but not the count, so it is brought up to date once for all
        // pairs.
        nLeft -= nPairs * 2 * kGroupSize;
    }
#endif
    if constexpr (Lanes::kAvailable) {
        // Bit 7 of byte k moves to bit 62 - k of the product, from where the
        // header is taken; no two partial products meet or carry there.
        constexpr std::uint64_t kGather = (1ull << 62) | (1ull << 53) | (1ull << 44) | (1ull << 35) | (1ull << 26) |
                                          (1ull << 17) | (1ull << 8);
        // Packed bytes are below 0x80: 16-bit lanes take the byte pairs of
        // 256 groups before they could overflow. A word reads one byte past
        // its group.
        constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
        // One byte is held back for the word's longer read: 8 bytes left make one group, while 7
        // make none and go to the byte loop.
        const std::size_t nGroups = nLeft >= 1 ? (nLeft - 1) / kGroupSize : 0;
        for (std::size_t nDone = 0; nDone < nGroups;) {
            // A group adds at most 2 * 127 = 254 to a lane, so 256 groups reach 65024 and still
            // fit 16 bits.
            const std::size_t nBatch = std::min<std::size_t>(nGroups - nDone, 256);
            std::uint64_t nLanes = 0;
            for (std::size_t i = 0; i < nBatch; ++i, pIn += kGroupSize, pOut += 8) {
                const std::uint64_t nWord = Lanes::Load(pIn);
                // The shift and mask leave the top bit of byte k at bit 8k. For the third byte, k
                // = 2, bit 16 times 2^44 lands on bit 60, and the shift by 56 makes it 0x10, the
                // header bit of a third byte.
                const std::uint64_t nHeader = ((((nWord >> 7) & 0x0001010101010101ull) * kGather) >> 56) & 0x7F;
                // The mask also drops the eighth byte read, which belongs to the next group, and
                // the shift frees the lowest byte for the header.
                const std::uint64_t nPacked = ((nWord & 0x007F7F7F7F7F7F7Full) << 8) | nHeader;
                Lanes::Store(pOut, nPacked);
                nLanes += (nPacked & kEven) + ((nPacked >> 8) & kEven);
            }
            nSum += Lanes::SumLanes16(nLanes);
            nDone += nBatch;
        }
        nLeft -= nGroups * kGroupSize;
    }
    while (nLeft > 0) {
        const std::size_t nGroup = std::min(nLeft, kGroupSize);
        std::uint8_t nHeader = 0;
        for (std::size_t k = 0; k < nGroup; ++k) {
            // The first byte's top bit becomes 0x40, the seventh's 0x01. The bytes 81 02 are
            // packed as 40 01 02, with a sum of 0x43; bits of places that a short group lacks stay
            // zero.
            if (pIn[k] & 0x80)
                nHeader |= static_cast<std::uint8_t>(0x40 >> k);
            pOut[k + 1] = pIn[k] & 0x7F;
            nSum += pOut[k + 1];
        }
        // The header stands first but is written last, once all bytes of the group have been seen.
        pOut[0] = nHeader;
        nSum += nHeader;
        pOut += nGroup + 1;
        pIn += nGroup;
        nLeft -= nGroup;
    }
    return nSum;
}

// PackData, with the sum of the packed bytes.
std::pair<std::size_t, std::uint32_t> Pack(CByteSource& source, std::size_t n, CBytes& out)
{
    // The source may have fewer than n bytes; the first value returned counts the bytes taken from
    // it, not the packed ones.
    const std::span<const std::uint8_t> bytes = source.Take(n);
    return {bytes.size(), AppendGroups(bytes, out)};
}

}  // namespace

std::size_t PackData(CByteSource& source, std::size_t n, CBytes& out)
{
    return Pack(source, n, out).first;
}

std::uint8_t SevenBitChecksum(std::span<const std::uint8_t> bytes)
{
    return ChecksumOfSum(Lanes::SumBytes(bytes));
}

std::uint32_t DataSum(std::span<const std::uint8_t> data)
{
    return Lanes::SumBytes(data);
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
    // The inner call runs first, so the address stands before the length.
    AppendText(AppendHex8(nLength, AppendHex8(nAddress)), out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildUploadRequest(std::uint32_t nLength, std::uint32_t nAbsoluteAddress)
{
    CBytes out = UpdateRequest(0x03, 0x01);
    // The other way round from BuildSelectBlock: the length comes first, in four digits, and then
    // the address in eight.
    AppendText(AppendHex8(nAbsoluteAddress, AppendHex4(nLength)), out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildWriteBlock() { return FixedRequest(0x04, 0x01); }

CBytes BuildCheckSum(std::uint32_t nAddress, std::uint32_t nLength, std::uint32_t nSum)
{
    CBytes out = UpdateRequest(0x04, 0x02);
    // Address, length, then the low 16 bits of the sum.
    AppendText(AppendHex4(nSum, AppendHex8(nLength, AppendHex8(nAddress))), out);
    out.push_back(kEnd);
    return out;
}

CBytes BuildUpBaudrate() { return FixedRequest(0x05, 0x00); }

CBytes BuildBaudrateReset() { return FixedRequest(0x05, 0x01); }

CBytes BuildIdentityRequest() { return {0xF0, 0x7E, 0x00, 0x06, 0x01, kEnd}; }

std::size_t BuildDownload(std::uint32_t nCount, std::uint32_t nOffset, CByteSource& source, CBytes& out)
{
    // Built in place: the engine keeps one buffer for its Downloads.
    out.assign(kUpdateHeader.begin(), kUpdateHeader.end());
    // Header and fields, packed data, then one byte each for the checksum and F7.
    out.reserve(kDownloadDataPos + PackedLength(nCount) + 2);
    out.push_back(0x03);
    out.push_back(0x00);
    // The field states the count asked for, before the source is read, and holds no more than
    // 65535. If the source runs short, the message no longer matches its own count and
    // ParseDownload refuses it, so the caller has to compare the returned count with nCount.
    AppendText(AppendHex8(nOffset, AppendHex4(nCount)), out);
    const auto [nTaken, nPackedSum] = Pack(source, nCount, out);
    // The checksum covers the twelve field digits and the packed data, but not the seven bytes
    // before them. The data was summed while it was packed, so only the fields are read again.
    const std::uint32_t nFieldSum = Lanes::SumBytes(std::span(out).subspan(kPayloadPos, kDownloadDataPos - kPayloadPos));
    out.push_back(ChecksumOfSum(nFieldSum + nPackedSum));
    out.push_back(kEnd);
    return nTaken;
}

CBytes BuildResultReply(std::uint8_t nGroup, std::uint8_t nOperation, std::uint8_t nResult, std::string_view strText)
{
    // A reply repeats the request's group and adds 0x40 to its operation: 04 01 is answered by 04
    // 41.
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
    // Without data there is no checksum either: F7 follows directly, which UnpackReplyData reads
    // as zero bytes.
    if (!data.empty()) {
        CSpanByteSource source(data);
        PackData(source, data.size(), out);
        // Unlike a Download's, this checksum leaves out the group headers and counts the low seven
        // bits of the data alone, the same sum that UnpackGroups returns to the reader.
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
    // A dump sends each byte as two nibbles, high one first, instead of in groups: 0xA5 becomes 0A
    // 05. It carries no checksum.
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
    // Even a Download without data has its checksum and F7 behind the fields. The length test also
    // keeps both field reads below inside the message.
    if (!HasPrefix(message, kDownloadHeader) || message.size() < kDownloadDataPos + 2)
        return std::nullopt;
    const auto nCount = ParseHex4(message.subspan(7, 4));
    const auto nOffset = ParseHex8(message.subspan(11, 8));
    if (!nCount || !nOffset)
        return std::nullopt;
    const std::size_t nPacked = PackedLength(*nCount);
    // The count fixes the exact length: 10 data bytes need 19 + 12 + 2 = 33. UnpackGroups relies
    // on this, as it does not check where its input ends.
    if (message.size() != kDownloadDataPos + nPacked + 2 || message.back() != kEnd)
        return std::nullopt;
    // Fields, packed data and checksum, without the F7, whose top bit is set.
    const auto body = message.subspan(kPayloadPos, message.size() - kPayloadPos - 1);
    // A byte with its top bit set anywhere: one pass without a branch per byte.
    if (std::accumulate(body.begin(), body.end(), std::uint8_t{0}, std::bit_or<std::uint8_t>()) & 0x80)
        return std::nullopt;

    SDownload download;
    download.nCount = *nCount;
    download.nOffset = *nOffset;
    download.data.resize(*nCount);
    UnpackGroups(message.data() + kDownloadDataPos, *nCount, download.data.data());
    // A wrong checksum is not a parse failure: the download is returned with its data, and the
    // flag leaves the decision to the caller.
    download.bChecksumOk = SevenBitChecksum(body.first(body.size() - 1)) == body.back();
    return download;
}

std::optional<std::size_t> UnpackReplyData(std::span<const std::uint8_t> message, std::span<std::uint8_t> dest)
{
    if (message.size() <= kPayloadPos)
        return std::nullopt;
    // An empty reply is valid and differs from nullopt, which means a damaged one.
    if (message[kPayloadPos] == kEnd)
        return 0;
    // The byte before the first F7 is the checksum, and the one before that
    // must be a data byte: groups are a header and up to seven data bytes.
    // Anything else, no F7 at all included, is a message cut in an illegal
    // position.
    const auto* pEnd =
        static_cast<const std::uint8_t*>(std::memchr(message.data() + kPayloadPos, kEnd, message.size() - kPayloadPos));
    if (!pEnd)
        return std::nullopt;
    const auto nEnd = static_cast<std::size_t>(pEnd - message.data());
    // A single byte before F7 cannot be both a group and a checksum.
    if (nEnd < kPayloadPos + 2)
        return std::nullopt;
    const std::size_t nSpan = nEnd - 1 - kPayloadPos;  // headers and data bytes
    // A remainder of one is a header with no data byte behind it.
    if (nSpan % 8 == 1)
        return std::nullopt;
    // With F7 at 18, nSpan is 18 - 1 - 7 = 10: a full group of eight and a header with one byte,
    // so n = 7 + 1 = 8.
    const std::size_t n = nSpan / 8 * kGroupSize + (nSpan % 8 == 0 ? 0 : nSpan % 8 - 1);
    // Checked before unpacking, so a reply too long for dest leaves it untouched.
    if (n > dest.size())
        return std::nullopt;

    // Writes into dest before the checksum is known: after a nullopt from the test below, dest
    // holds the refused bytes and must not be used.
    const std::uint32_t nSum = UnpackGroups(message.data() + kPayloadPos, n, dest.data());
    if (((message[nEnd - 1] + nSum) & 0x7F) != 0)
        return std::nullopt;
    return n;
}

EMessageKind ClassifyMessage(std::span<const std::uint8_t> message)
{
    if (message.size() < 2 || message[0] != kStart)
        return EMessageKind::Ignored;
    // An update reply may have any low nibble in byte 2, so 50 to 5F all pass, while a memory dump
    // has to match its header exactly.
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
    // Group and operation are joined into one key: 04 and 41 make 0x0441 and give 10134. A pair
    // not listed gives 0, which no listed reply uses.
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
    // The whole message size as the limit means that F7 or the message's end alone stops the text.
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
    // A message that ends early leaves the remaining identity bytes zero.
    for (std::size_t i = 0; i < identity.size() && nFrom + i < message.size(); ++i)
        identity[i] = message[nFrom + i];
    return identity;
}

std::optional<SMemoryDump> ParseMemoryDump(std::span<const std::uint8_t> message)
{
    // Both 8-nibble values must be there in full before they are cut out below.
    if (!HasPrefix(message, kMemoryDumpHeader) || message.size() < kMemoryDumpDataPos)
        return std::nullopt;
    const auto nFirst = ParseNibble8(message.subspan(5, 8));
    const auto nSecond = ParseNibble8(message.subspan(13, 8));
    if (!nFirst || !nSecond)
        return std::nullopt;
    const auto nibbles = message.subspan(kMemoryDumpDataPos);
    const auto itEnd = std::find(nibbles.begin(), nibbles.end(), kEnd);
    // A dump whose F7 is absent is refused, not read up to where it breaks off.
    if (itEnd == nibbles.end())
        return std::nullopt;

    SMemoryDump dump;
    dump.nFirst = *nFirst;
    dump.nSecond = *nSecond;
    // An odd last nibble is dropped: five bytes before F7 give two data bytes.
    const auto nPairs = static_cast<std::size_t>(std::distance(nibbles.begin(), itEnd)) / 2;
    dump.data.reserve(nPairs);
    for (std::size_t i = 0; i < nPairs; ++i)
        dump.data.push_back(static_cast<std::uint8_t>(nibbles[2 * i] * 16 + nibbles[2 * i + 1]));
    return dump;
}
