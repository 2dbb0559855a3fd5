#pragma once

#include <cstdint>
#include <span>

// Whether received bytes are SysEx data: a whole message from 0xF0, or a
// later piece of one (data bytes, or the closing 0xF7). Short messages begin
// with any other status byte; backends never pass them on.
inline bool IsSysExData(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return false;
    const std::uint8_t nFirst = data.front();
    return nFirst < 0x80 || nFirst == 0xF0 || nFirst == 0xF7;
}
