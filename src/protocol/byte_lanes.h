#pragma once

// Eight bytes at a time in a 64-bit word, the byte at the lowest address in
// the lowest bits: the packing, unpacking and sums of the codec run on whole
// words where the machine stores words that way.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace Lanes {

inline constexpr bool kAvailable = std::endian::native == std::endian::little;

inline std::uint64_t Load(const std::uint8_t* p)
{
    std::uint64_t nWord;
    std::memcpy(&nWord, p, sizeof nWord);
    return nWord;
}

inline void Store(std::uint8_t* p, std::uint64_t nWord, std::size_t nBytes = 8)
{
    std::memcpy(p, &nWord, nBytes);
}

// The sum of the four 16-bit lanes of a word.
inline std::uint32_t SumLanes16(std::uint64_t nLanes)
{
    return static_cast<std::uint32_t>((nLanes & 0xFFFF) + ((nLanes >> 16) & 0xFFFF) + ((nLanes >> 32) & 0xFFFF) +
                                      (nLanes >> 48));
}

// The sum of the eight bytes of a word.
inline std::uint32_t SumWord(std::uint64_t nWord)
{
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
    return SumLanes16((nWord & kEven) + ((nWord >> 8) & kEven));
}

// The plain sum of the bytes.
inline std::uint32_t SumBytes(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
    std::uint32_t nSum = 0;
    std::size_t i = 0;
    if constexpr (kAvailable) {
        // Four 16-bit lanes take the byte pairs of 128 words before they
        // could overflow (128 * 510 = 65280).
        while (bytes.size() - i >= 8) {
            std::uint64_t nLanes = 0;
            for (std::size_t nWords = 0; nWords < 128 && bytes.size() - i >= 8; ++nWords, i += 8) {
                const std::uint64_t nWord = Load(bytes.data() + i);
                nLanes += (nWord & kEven) + ((nWord >> 8) & kEven);
            }
            nSum += SumLanes16(nLanes);
        }
    }
    for (; i < bytes.size(); ++i)
        nSum += bytes[i];
    return nSum;
}

}  // namespace Lanes
