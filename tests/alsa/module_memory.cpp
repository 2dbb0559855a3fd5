/*
 * Supplies the memory contents that update tests compare and words the outcome. The factory
 * content comes from a freshly built emulator, the updated content is that same memory with two
 * embedded images laid over it, and a saved file is read back as raw bytes. The comparison then
 * yields a text a test can check against "equal".
 */
#include "module_memory.h"

#include "emulator/module_emulator.h"
#include "resources/resource_table.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Device addresses of the program area (image 170) and the voice area (image 175).
constexpr std::uint32_t kProgramArea = 0x020000;
constexpr std::uint32_t kVoiceArea = 0x3A0000;

void Place(CMemory& memory, std::uint32_t nAddress, int nImage)
{
    const auto image = *FindResource("UPDATE_FILE", nImage);
    std::copy(image.begin(), image.end(), memory.begin() + nAddress);
}

}  // namespace

CMemory FactoryMemory()
{
    // Keeps a flash object of its own: the temporary emulator is gone after this statement, and
    // the iterators below need live content.
    const CFlashMemory flash = CModuleEmulator().Flash();
    return CMemory(flash.Content().begin(), flash.Content().end());
}

CMemory UpdatedMemory()
{
    CMemory memory = FactoryMemory();
    Place(memory, kProgramArea, 170);
    Place(memory, kVoiceArea, 175);
    return memory;
}

CMemory ReadMemoryFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return CMemory(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DescribeDifference(const CMemory& actual, const CMemory& expected)
{
    // Must come first: both mismatch calls below read expected for as many bytes as actual has.
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) + " were expected";
    const auto [itActual, itExpected] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (itActual == actual.end())
        return "equal";
    const auto nFirst = static_cast<std::size_t>(itActual - actual.begin());
    // The reverse search counts equal bytes at the end: if the last 3 of 16 agree, nLast is 16 - 1
    // - 3 = 12, printed as 0x00000C.
    const auto nLast = static_cast<std::size_t>(
        actual.size() - 1 - (std::mismatch(actual.rbegin(), actual.rend(), expected.rbegin()).first - actual.rbegin()));
    char szText[96];
    std::snprintf(szText, sizeof szText, "differs from 0x%06zX to 0x%06zX", nFirst, nLast);
    return szText;
}
