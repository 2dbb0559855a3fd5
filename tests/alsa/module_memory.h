#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using CMemory = std::vector<std::uint8_t>;

// The memory zvk-emulator starts with when given no versions: the factory
// pattern with both stamps at 1.20.
CMemory FactoryMemory();

// The same memory after an update: the two embedded images where they belong,
// the old content everywhere else.
CMemory UpdatedMemory();

// A memory file as zvk-emulator wrote it; empty when there is none.
CMemory ReadMemoryFile(const std::filesystem::path& file);

// "equal", or where and how the two differ first, for a test's message.
std::string DescribeDifference(const CMemory& actual, const CMemory& expected);
