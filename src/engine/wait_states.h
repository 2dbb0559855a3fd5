#pragma once

#include <cstdint>

// What the engine waits for (CTamrinDoc::m_nState), and for how many ticks of
// 500 ms. States 16 and 17 belong to the check pass and end quietly.
namespace Wait {
inline constexpr std::int32_t ModelName = 1;
inline constexpr std::int32_t UpdateModeOn = 2;
inline constexpr std::int32_t UpBaudrate = 3;
inline constexpr std::int32_t SelectDevice = 4;
inline constexpr std::int32_t SelectBlock = 5;
inline constexpr std::int32_t Download = 6;
inline constexpr std::int32_t WriteBlock = 7;
inline constexpr std::int32_t CheckSum = 8;
inline constexpr std::int32_t UpdateModeOff = 9;
inline constexpr std::int32_t BaudrateReset = 10;
inline constexpr std::int32_t Upload = 13;
inline constexpr std::int32_t CheckPassUpload = 16;
inline constexpr std::int32_t CheckPassModeOn = 17;
inline constexpr std::int32_t Idle = 18;

inline constexpr std::int32_t kTicks = 10;
inline constexpr std::int32_t kWriteBlockTicks = 127;
inline constexpr std::int32_t kCheckPassModeOnTicks = 6;
}  // namespace Wait

// Device addresses are read at this absolute address and above.
inline constexpr std::uint32_t kAbsoluteBase = 0x02000000;
