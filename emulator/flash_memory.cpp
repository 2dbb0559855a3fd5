#include "emulator/flash_memory.h"

#include <algorithm>

CFlashMemory::CFlashMemory()
    : m_pData(std::make_unique_for_overwrite<std::uint8_t[]>(kSize)), m_abErasedInSession(kSectorCount, false)
{
}

CFlashMemory::CFlashMemory(const CFlashMemory& other)
    : m_pData(std::make_unique_for_overwrite<std::uint8_t[]>(kSize)),
      m_abFilled(other.m_abFilled),
      m_abErasedInSession(other.m_abErasedInSession),
      m_aLog(other.m_aLog)
{
    for (std::uint32_t nSector = 0; nSector < kSectorCount; ++nSector) {
        if (m_abFilled[nSector]) {
            const std::uint8_t* pFrom = other.m_pData.get() + nSector * kSectorSize;
            std::copy(pFrom, pFrom + kSectorSize, m_pData.get() + nSector * kSectorSize);
        }
    }
}

CFlashMemory& CFlashMemory::operator=(const CFlashMemory& other)
{
    if (this != &other) {
        CFlashMemory copy(other);
        std::swap(m_pData, copy.m_pData);
        std::swap(m_abFilled, copy.m_abFilled);
        std::swap(m_abErasedInSession, copy.m_abErasedInSession);
        std::swap(m_aLog, copy.m_aLog);
    }
    return *this;
}

CFlashMemory::~CFlashMemory() = default;

void CFlashMemory::Fill(std::uint32_t nAddress, std::uint32_t nLength) const
{
    if (nLength == 0)
        return;
    for (std::uint32_t nSector = nAddress / kSectorSize; nSector <= (nAddress + nLength - 1) / kSectorSize;
         ++nSector) {
        if (m_abFilled[nSector])
            continue;
        m_abFilled[nSector] = true;
        const std::uint32_t nFirst = nSector * kSectorSize;
        for (std::uint32_t i = 0; i < kSectorSize; ++i)
            m_pData[nFirst + i] = InitialByte(nFirst + i);
    }
}

std::span<const std::uint8_t> CFlashMemory::Content() const
{
    Fill(0, kSize);
    return {m_pData.get(), kSize};
}

std::uint8_t CFlashMemory::InitialByte(std::uint32_t nAddress)
{
    // A multiplicative hash spreads neighbouring addresses; modulo 255 keeps 0xFF out.
    const std::uint32_t nHash = nAddress * 2654435761u;
    return static_cast<std::uint8_t>((nHash >> 16) % 0xFF);
}

bool CFlashMemory::Contains(std::uint32_t nAddress, std::uint32_t nLength)
{
    return nAddress <= kSize && nLength <= kSize - nAddress;
}

std::vector<std::uint8_t> CFlashMemory::Read(std::uint32_t nAddress, std::uint32_t nLength) const
{
    Fill(nAddress, nLength);
    const std::uint8_t* pFirst = m_pData.get() + nAddress;
    return {pFirst, pFirst + nLength};
}

void CFlashMemory::Preset(std::uint32_t nAddress, std::span<const std::uint8_t> data)
{
    Fill(nAddress, static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), m_pData.get() + nAddress);
}

void CFlashMemory::BeginSession()
{
    std::fill(m_abErasedInSession.begin(), m_abErasedInSession.end(), false);
}

CFlashMemory::SProgramResult CFlashMemory::Program(std::uint32_t nAddress, std::span<const std::uint8_t> data)
{
    if (data.empty())
        return {};
    const std::uint32_t nEnd = nAddress + static_cast<std::uint32_t>(data.size());
    // Every sector touched is erased in this session, now or before, so it
    // needs no factory content.
    for (std::uint32_t nSector = nAddress / kSectorSize; nSector <= (nEnd - 1) / kSectorSize; ++nSector) {
        if (m_abErasedInSession[nSector])
            continue;
        m_abErasedInSession[nSector] = true;
        m_abFilled[nSector] = true;
        std::uint8_t* pFirst = m_pData.get() + nSector * kSectorSize;
        std::fill(pFirst, pFirst + kSectorSize, 0xFF);
        m_aLog.push_back({EOperation::Erase, nSector * kSectorSize, kSectorSize});
    }

    SProgramResult result;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint8_t& cell = m_pData[nAddress + i];
        cell &= data[i];
        if (cell != data[i] && result.nUnerased++ == 0)
            result.nFirstUnerased = nAddress + static_cast<std::uint32_t>(i);
    }
    m_aLog.push_back({EOperation::Program, nAddress, static_cast<std::uint32_t>(data.size())});
    return result;
}

std::vector<CFlashMemory::SRange> CFlashMemory::DiffRanges(std::span<const std::uint8_t> expected) const
{
    std::vector<SRange> aRanges;
    const auto nCompared = static_cast<std::uint32_t>(std::min<std::size_t>(expected.size(), kSize));
    Fill(0, nCompared);
    for (std::uint32_t i = 0; i < nCompared; ++i) {
        if (m_pData[i] == expected[i])
            continue;
        if (!aRanges.empty() && aRanges.back().nAddress + aRanges.back().nLength == i)
            ++aRanges.back().nLength;
        else
            aRanges.push_back({i, 1});
    }
    return aRanges;
}
