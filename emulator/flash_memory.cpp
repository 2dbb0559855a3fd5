/*
 * Models an 8 MiB flash as 4 KiB pages that get storage only when touched. A page without storage
 * stands for content that can be computed: 0xFF once its sector was erased, the factory pattern
 * before that. Reading, presetting, programming and comparing walk a range page by page through
 * ForEachPiece, which makes the pages it meets; Holds alone compares without making them. Program
 * also writes the log that FirstReprogrammed later replays. Const methods fill mutable members
 * too, so threads sharing one object need a lock even for reading.
 */
#include "emulator/flash_memory.h"
#include "platform/unique_for_overwrite.h"

#include <algorithm>
#include <cstring>
#include <map>

const CFlashMemory::CPage& CFlashMemory::ErasedPage()
{
    static constexpr CPage kErased = [] {
        CPage page{};
        page.fill(0xFF);
        return page;
    }();
    return kErased;
}

CFlashMemory::CFlashMemory() : m_abErasedInSession(kSectorCount, false), m_abEverErased(kSectorCount, false) {}

// Pages without storage need no copying, because the copied m_abEverErased tells what they hold.
// The flat block behind Content is left out and built again on demand.
CFlashMemory::CFlashMemory(const CFlashMemory& other)
    : m_abErasedInSession(other.m_abErasedInSession), m_abEverErased(other.m_abEverErased), m_aLog(other.m_aLog)
{
    for (std::uint32_t nPage = 0; nPage < kPageCount; ++nPage) {
        if (other.m_apPages[nPage])
            m_apPages[nPage] = std::make_unique<CPage>(*other.m_apPages[nPage]);
    }
}

CFlashMemory& CFlashMemory::operator=(const CFlashMemory& other)
{
    if (this != &other) {
        // The copy is finished before anything is swapped, so a failed allocation leaves this
        // object as it was.
        CFlashMemory copy(other);
        std::swap(m_apPages, copy.m_apPages);
        std::swap(m_abErasedInSession, copy.m_abErasedInSession);
        std::swap(m_abEverErased, copy.m_abEverErased);
        std::swap(m_aLog, copy.m_aLog);
        m_abContent.clear();
    }
    return *this;
}

CFlashMemory::~CFlashMemory() = default;

std::uint8_t CFlashMemory::InitialByte(std::uint32_t nAddress)
{
    // A multiplicative hash spreads neighbouring addresses; modulo 255 keeps 0xFF out.
    const std::uint32_t nHash = nAddress * 2654435761u;
    // The product wraps at 32 bits: address 1 gives 0x9E37 % 0xFF = 213, address 2 gives 0x3C6E %
    // 0xFF = 170.
    return static_cast<std::uint8_t>((nHash >> 16) % 0xFF);
}

bool CFlashMemory::Contains(std::uint32_t nAddress, std::uint32_t nLength)
{
    // Subtracting avoids a sum that could wrap: 0x7FFFFF plus a length of 0xFFFFFFFF would come
    // out as 0x7FFFFE and seem to fit. An empty range at kSize counts as inside.
    return nAddress <= kSize && nLength <= kSize - nAddress;
}

CFlashMemory::CPage& CFlashMemory::PageAt(std::uint32_t nPage) const
{
    std::unique_ptr<CPage>& pPage = m_apPages[nPage];
    if (!pPage) {
        // The new storage is uninitialised, so both branches below must fill the whole page.
        pPage = std::make_unique_for_overwrite<CPage>();
        const std::uint32_t nFirst = nPage * kPageSize;
        if (m_abEverErased[nFirst / kSectorSize]) {
            pPage->fill(0xFF);
        } else {
            for (std::uint32_t i = 0; i < kPageSize; ++i)
                (*pPage)[i] = InitialByte(nFirst + i);
        }
    }
    return *pPage;
}

// A range from 0x1FF0 of 0x20 bytes gives two pieces: 16 bytes of page 1 with offset 0, then 16
// bytes of page 2 with offset 16. The page index is not checked, so the caller must keep the range
// inside the memory.
template <typename Copy>
void CFlashMemory::ForEachPiece(std::uint32_t nAddress, std::uint32_t nLength, Copy copy) const
{
    for (std::uint32_t nDone = 0; nDone < nLength;) {
        const std::uint32_t nAt = nAddress + nDone;
        const std::uint32_t nOffset = nAt % kPageSize;
        const std::uint32_t nPiece = std::min(nLength - nDone, kPageSize - nOffset);
        copy(std::span(PageAt(nAt / kPageSize)).subspan(nOffset, nPiece), nDone);
        nDone += nPiece;
    }
}

std::vector<std::uint8_t> CFlashMemory::Read(std::uint32_t nAddress, std::uint32_t nLength) const
{
    std::vector<std::uint8_t> data(nLength);
    ForEachPiece(nAddress, nLength, [&](std::span<std::uint8_t> piece, std::uint32_t nDone) {
        std::copy(piece.begin(), piece.end(), data.begin() + nDone);
    });
    return data;
}

bool CFlashMemory::Holds(std::uint32_t nAddress, std::span<const std::uint8_t> expected) const
{
    // Pages without storage are compared with what they hold, not made.
    for (std::uint32_t nDone = 0; nDone < expected.size();) {
        const std::uint32_t nAt = nAddress + nDone;
        const std::uint32_t nOffset = nAt % kPageSize;
        const auto nPiece = static_cast<std::uint32_t>(std::min<std::size_t>(expected.size() - nDone, kPageSize - nOffset));
        const auto want = expected.subspan(nDone, nPiece);
        if (const std::unique_ptr<CPage>& pPage = m_apPages[nAt / kPageSize]) {
            if (!std::equal(want.begin(), want.end(), pPage->begin() + nOffset))
                return false;
        } else if (m_abEverErased[nAt / kSectorSize]) {
            // A piece is never longer than a page, so comparing from the start of the erased page
            // fits whatever nOffset is.
            if (std::memcmp(want.data(), ErasedPage().data(), nPiece) != 0)
                return false;
        } else {
            for (std::uint32_t i = 0; i < nPiece; ++i) {
                if (want[i] != InitialByte(nAt + i))
                    return false;
            }
        }
        nDone += nPiece;
    }
    return true;
}

std::span<const std::uint8_t> CFlashMemory::Content() const
{
    // Filled in place, so that a second call leaves the first one's span valid.
    m_abContent.resize(kSize);
    // Gives every page storage and copies all of it on each call. A span from an earlier call
    // shows later programming only after Content has run again.
    ForEachPiece(0, kSize, [&](std::span<std::uint8_t> piece, std::uint32_t nDone) {
        std::copy(piece.begin(), piece.end(), m_abContent.begin() + nDone);
    });
    return m_abContent;
}

// Sets bits as well as clearing them and leaves the sector flags alone, so the first Program of a
// session into the sector still erases what was preset.
void CFlashMemory::Preset(std::uint32_t nAddress, std::span<const std::uint8_t> data)
{
    ForEachPiece(nAddress, static_cast<std::uint32_t>(data.size()), [&](std::span<std::uint8_t> piece, std::uint32_t nDone) {
        std::copy_n(data.begin() + nDone, piece.size(), piece.begin());
    });
}

void CFlashMemory::BeginSession()
{
    // m_abEverErased must stay set, or erased pages without storage would turn back into the
    // factory pattern.
    std::fill(m_abErasedInSession.begin(), m_abErasedInSession.end(), false);
}

CFlashMemory::SProgramResult CFlashMemory::Program(std::uint32_t nAddress, std::span<const std::uint8_t> data)
{
    // Without this, nEnd - 1 would wrap for an empty write at address 0, and the log would get
    // empty ranges.
    if (data.empty())
        return {};
    const std::uint32_t nEnd = nAddress + static_cast<std::uint32_t>(data.size());
    // The last byte decides the last sector: 0x20000 bytes at 0x20000 end at 0x40000, and 0x3FFFF
    // still lies in sector 1, so sector 2 is not erased.
    for (std::uint32_t nSector = nAddress / kSectorSize; nSector <= (nEnd - 1) / kSectorSize; ++nSector) {
        if (m_abErasedInSession[nSector])
            continue;
        m_abErasedInSession[nSector] = true;
        m_abEverErased[nSector] = true;
        // Dropping the pages is the erase itself, since they now count as 0xFF. It takes the whole
        // sector, including bytes outside the new data.
        for (std::uint32_t nPage = nSector * kSectorSize / kPageSize; nPage < (nSector + 1) * kSectorSize / kPageSize;
             ++nPage)
            m_apPages[nPage].reset();
        m_aLog.push_back({EOperation::Erase, nSector * kSectorSize, kSectorSize});
    }

    SProgramResult result;
    ForEachPiece(nAddress, static_cast<std::uint32_t>(data.size()), [&](std::span<std::uint8_t> piece, std::uint32_t nDone) {
        // Erased cells, the usual case, simply take the data.
        if (std::memcmp(piece.data(), ErasedPage().data(), piece.size()) == 0) {
            std::copy_n(data.begin() + nDone, piece.size(), piece.begin());
            return;
        }
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const std::uint8_t nValue = data[nDone + i];
            // A cell can only lose bits: 0xF0 takes 0x30 and is not counted, while 0x0F given 0xF0
            // becomes 0x00 and is.
            piece[i] &= nValue;
            if (piece[i] != nValue && result.nUnerased++ == 0)
                result.nFirstUnerased = nAddress + nDone + static_cast<std::uint32_t>(i);
        }
    });
    // One event covers the whole write, even across sectors, and follows the erasures it caused.
    m_aLog.push_back({EOperation::Program, nAddress, static_cast<std::uint32_t>(data.size())});
    return result;
}

std::vector<CFlashMemory::SRange> CFlashMemory::DiffRanges(std::span<const std::uint8_t> expected) const
{
    std::vector<SRange> aRanges;
    const auto nCompared = static_cast<std::uint32_t>(std::min<std::size_t>(expected.size(), kSize));
    ForEachPiece(0, nCompared, [&](std::span<std::uint8_t> piece, std::uint32_t nDone) {
        for (std::uint32_t i = 0; i < piece.size(); ++i) {
            const std::uint32_t nAddress = nDone + i;
            if (piece[i] == expected[nAddress])
                continue;
            // Neighbouring differences join, also across pages: differences at 5, 6 and 9 give {5,
            // 2} and {9, 1}.
            if (!aRanges.empty() && aRanges.back().nAddress + aRanges.back().nLength == nAddress)
                ++aRanges.back().nLength;
            else
                aRanges.push_back({nAddress, 1});
        }
    });
    return aRanges;
}

std::optional<std::uint32_t> CFlashMemory::FirstReprogrammed() const
{
    // Per sector, the ranges programmed since its last erase.
    std::map<std::uint32_t, std::vector<SRange>> programmed;
    for (const SEvent& event : m_aLog) {
        if (event.eOperation == EOperation::Erase) {
            programmed.erase(event.nAddress / kSectorSize);
            continue;
        }
        const std::uint32_t nEnd = event.nAddress + event.nLength;
        // A write is split at sector borders because each sector's history ends with its own
        // erase. nEnd - 1 relies on Program never logging an empty write.
        for (std::uint32_t nSector = event.nAddress / kSectorSize; nSector <= (nEnd - 1) / kSectorSize; ++nSector) {
            const std::uint32_t nFirst = std::max(event.nAddress, nSector * kSectorSize);
            const std::uint32_t nLast = std::min(nEnd, (nSector + 1) * kSectorSize);
            for (const SRange& earlier : programmed[nSector]) {
                const std::uint32_t nOverlap = std::max(nFirst, earlier.nAddress);
                // With 0x180 to 0x280 written earlier, a write of 0x100 to 0x200 returns 0x180;
                // ranges that merely touch do not count. The first hit in log order wins, which
                // need not be the lowest address.
                if (nOverlap < std::min(nLast, earlier.nAddress + earlier.nLength))
                    return nOverlap;
            }
            programmed[nSector].push_back({nFirst, nLast - nFirst});
        }
    }
    return std::nullopt;
}
