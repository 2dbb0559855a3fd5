#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How the module was started: in update mode its update firmware answers the
// update protocol; in normal mode only the universal Identity Request.
enum class EModuleMode {
    Normal,
    Update,
};

// Device addresses of the two image stamps: the last 26 bytes of the
// 0xA0000-byte program image at 0x020000 and of the 0xC0000-byte voice image
// at 0x3A0000.
inline constexpr std::uint32_t kProgramStampAddress = 0x0BFFE6;
inline constexpr std::uint32_t kVoiceStampAddress = 0x45FFE6;

// An image stamp in memory at start: version digits (3 characters, e.g.
// "120" for 1.20), build date and time (15 characters), then 8 bytes 00.
// Shorter texts are padded with blanks, longer ones cut.
struct SStampPreset {
    std::uint32_t nAddress = kProgramStampAddress;
    std::string strVersion = "120";
    std::string strBuild = "20190520 120000";
};

struct SEmulatorConfig {
    EModuleMode eMode = EModuleMode::Update;
    std::string strModelCode = "ZVK-SB";
    std::array<std::uint8_t, 4> abIdentity{0x00, 0x41, 0x4B, 0x06};
    // Text that Update Mode On must carry.
    std::string strKeyword = "#3562 QED-BP";
    // Select Device accepts device numbers below this.
    unsigned nDeviceCount = 1;
    std::vector<SStampPreset> aStamps{
        {.nAddress = kProgramStampAddress},
        {.nAddress = kVoiceStampAddress},
    };
};
