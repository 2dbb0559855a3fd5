#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Finds a resource by its type name and numeric identifier; the bytes stay
// valid, unchanged, for the program's lifetime. Nothing when none exists.
std::optional<std::span<const std::uint8_t>> FindResource(std::string_view strType, int nId);
