#include "emulator/flash_memory.h"

#include <algorithm>

CFlashMemory::CFlashMemory()
    : m_abData(kSize), m_abErasedInSession(kSize / kSectorSize, false)
{
    for (std::uint32_t nAddress = 0; nAddress < kSize; ++nAddress)
        m_abData[nAddress] = InitialByte(nAddress);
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
    const auto first = m_abData.begin() + nAddress;
    return {first, first + nLength};
}

void CFlashMemory::Preset(std::uint32_t nAddress, std::span<const std::uint8_t> data)
{
    std::copy(data.begin(), data.end(), m_abData.begin() + nAddress);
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
    for (std::uint32_t nSector = nAddress / kSectorSize; nSector <= (nEnd - 1) / kSectorSize; ++nSector) {
        if (m_abErasedInSession[nSector])
            continue;
        m_abErasedInSession[nSector] = true;
        const auto first = m_abData.begin() + nSector * kSectorSize;
        std::fill(first, first + kSectorSize, 0xFF);
        m_aLog.push_back({EOperation::Erase, nSector * kSectorSize, kSectorSize});
    }

    SProgramResult result;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint8_t& cell = m_abData[nAddress + i];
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
    const std::size_t nCompared = std::min(expected.size(), m_abData.size());
    for (std::size_t i = 0; i < nCompared; ++i) {
        if (m_abData[i] == expected[i])
            continue;
        const auto nAddress = static_cast<std::uint32_t>(i);
        if (!aRanges.empty() && aRanges.back().nAddress + aRanges.back().nLength == nAddress)
            ++aRanges.back().nLength;
        else
            aRanges.push_back({nAddress, 1});
    }
    return aRanges;
}
