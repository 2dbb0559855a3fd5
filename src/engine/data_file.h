#pragma once

#include <cstdint>
#include <span>
#include <string>

// The version text "d.dd" of the three version digits that open a stamp.
inline std::string VersionText(std::span<const std::uint8_t, 3> digits)
{
    return {static_cast<char>(digits[0]), '.', static_cast<char>(digits[1]), static_cast<char>(digits[2])};
}

// One data file slot: an embedded image attached by OPEN_DATA_FILE.
struct DataFile {
    std::string strName;          // lower-cased file name; empty = slot free
    std::string strArea;          // display name of the memory area
    std::string strCheckVersion;  // version text taken by the area check
    std::string strVersion;       // version text from the image's stamp
    std::uint32_t nSize = 0;      // 0 = no image
    const std::uint8_t* pData = nullptr;  // the image bytes, owned by the program's resources
    std::uint32_t nStart = 0;     // read position inside the image
    std::int32_t nStatus = 0;     // 0 not decided, 2 send
    std::int32_t nOrder = 0;      // images opened before this one since the script was loaded
};

// How an UPDATE_* line cuts its range into segments, with the head and tail
// fills that protect the rest of partly covered sectors.
struct BlockPlan {
    std::uint32_t nAddress = 0;
    std::uint32_t nSegSize = 0;
    std::uint32_t nSegLast = 0;
    std::uint32_t nSegCount = 0;
    std::uint32_t nSegIndex = 0;
    std::uint8_t bHeadFlags = 0;
    std::uint8_t bTailFlags = 0;
    std::uint8_t nFillStep = 0;
    std::uint32_t nHeadAddress = 0;
    std::uint32_t nHeadLength = 0;
    std::uint32_t nHeadLast = 0;
    std::uint32_t nHeadCount = 0;
    std::uint32_t nHeadIndex = 0;
    std::uint32_t nTailAddress = 0;
    std::uint32_t nTailLength = 0;
    std::uint32_t nTailLast = 0;
    std::uint32_t nTailCount = 0;
    std::uint32_t nTailIndex = 0;
};

// Fill flag bits of BlockPlan::bHeadFlags and bTailFlags.
namespace Fill {
inline constexpr std::uint8_t Present = 0x01;
inline constexpr std::uint8_t Postponed = 0x02;  // tail only: written back after the main range
inline constexpr std::uint8_t ReadStarted = 0x10;
inline constexpr std::uint8_t ReadComplete = 0x20;
inline constexpr std::uint8_t ReadVerified = 0x40;
}  // namespace Fill
