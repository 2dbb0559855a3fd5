#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// A supported model: identity bytes of its Identity Reply, model code of its
// Model Name reply, display name.
struct SModel {
    std::array<std::uint8_t, 4> abIdentity;
    std::string_view strCode;
    std::string_view strDisplay;
};

// In search order; the last row (identity FF..., empty code) ends the table.
inline constexpr std::array<SModel, 3> kModelTable{{
    {{0x00, 0x41, 0x48, 0x06}, "ZVK-SA", "ZVK300"},
    {{0x00, 0x41, 0x4B, 0x06}, "ZVK-SB", "ZVK700"},
    {{0xFF, 0xFF, 0xFF, 0xFF}, "", ""},
}};

inline constexpr std::string_view kSupportedModel = "ZVK-SB";

// First row whose identity equals the bytes, searching up to the end row.
const SModel* FindModelByIdentity(const std::array<std::uint8_t, 4>& abIdentity);
// First row whose code equals the code exactly, searching up to the end row.
const SModel* FindModelByCode(std::string_view strCode);
