#pragma once

// Packing and unpacking four 7-byte groups at a time in 256-bit vectors, on
// processors that have AVX2 (checked once at run time). Each call does the
// whole quads it can do safely, advances the pointers and the count past
// them, and returns the sum the codec's checksums need; the caller finishes
// the rest with narrower code.

#include <cstddef>
#include <cstdint>

namespace Avx2Groups {

bool Available();

// Packs while at least 30 bytes are left (a vector reads two bytes past its
// four groups). Returns the sum of the packed bytes, headers included.
std::uint32_t Pack(const std::uint8_t*& pIn, std::size_t& nLeft, std::uint8_t*& pOut);

// Unpacks well-formed groups while at least 30 data bytes are left (a vector
// writes two bytes past its four groups, which later groups overwrite).
// Returns the sum of the data bytes as they arrived, headers excluded.
std::uint32_t Unpack(const std::uint8_t*& pIn, std::size_t& nLeft, std::uint8_t*& pOut);

}  // namespace Avx2Groups
