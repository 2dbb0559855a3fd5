#include "emulator/flash_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using EOp = CFlashMemory::EOperation;
constexpr std::uint32_t kSector = CFlashMemory::kSectorSize;

TEST(FlashMemory, StartsWithAnAddressDependentPatternThatIsNeverErased)
{
    const CFlashMemory flash;
    const auto content = flash.Content();
    ASSERT_EQ(content.size(), CFlashMemory::kSize);
    EXPECT_EQ(std::count(content.begin(), content.end(), 0xFF), 0);
    // Neighbouring bytes and the same offset in neighbouring sectors differ,
    // so a shifted or misplaced write shows.
    EXPECT_NE(content[0x20000], content[0x20001]);
    EXPECT_NE(content[0x20000], content[0x40000]);
    EXPECT_EQ(content[0x123456], CFlashMemory::InitialByte(0x123456));
}

TEST(FlashMemory, FirstWriteErasesTheWholeSectorLaterOnesOnlyProgram)
{
    CFlashMemory flash;
    const std::vector<std::uint8_t> head(0x1000, 0x11);
    const std::vector<std::uint8_t> main(0x2000, 0x22);
    flash.BeginSession();
    EXPECT_EQ(flash.Program(0x20000, head).nUnerased, 0u);
    EXPECT_EQ(flash.Program(0x21000, main).nUnerased, 0u);

    EXPECT_EQ(flash.Read(0x20000, 0x1000), head);
    EXPECT_EQ(flash.Read(0x21000, 0x2000), main);
    EXPECT_EQ(flash.Read(0x23000, 1), std::vector<std::uint8_t>{0xFF});  // rest of the sector erased
    EXPECT_EQ(flash.Read(0x1FFFF, 1), std::vector<std::uint8_t>{CFlashMemory::InitialByte(0x1FFFF)});
    const std::vector<CFlashMemory::SEvent> aExpected{
        {EOp::Erase, 0x20000, kSector}, {EOp::Program, 0x20000, 0x1000}, {EOp::Program, 0x21000, 0x2000}};
    EXPECT_EQ(flash.Log(), aExpected);
}

TEST(FlashMemory, WritingTheMiddleOfASectorFirstLosesItsHead)
{
    CFlashMemory flash;
    flash.BeginSession();
    flash.Program(0x21000, std::vector<std::uint8_t>(0x100, 0x22));
    EXPECT_EQ(flash.Read(0x20000, 4), std::vector<std::uint8_t>(4, 0xFF));
}

TEST(FlashMemory, ProgrammingCellsThatWereNotErasedIsReported)
{
    CFlashMemory flash;
    flash.BeginSession();
    flash.Program(0x40000, std::vector<std::uint8_t>{0x0F, 0xF0, 0xAA});
    // Writing the same bytes again is harmless; writing set bits over cleared ones is not.
    EXPECT_EQ(flash.Program(0x40000, std::vector<std::uint8_t>{0x0F, 0xF0, 0xAA}).nUnerased, 0u);
    const CFlashMemory::SProgramResult result = flash.Program(0x40000, std::vector<std::uint8_t>{0x0F, 0xFF, 0x0A});
    EXPECT_EQ(result.nUnerased, 1u);
    EXPECT_EQ(result.nFirstUnerased, 0x40001u);
    EXPECT_EQ(flash.Read(0x40000, 3), (std::vector<std::uint8_t>{0x0F, 0xF0, 0x0A}));
}

TEST(FlashMemory, ABlockOverASectorBoundaryErasesBothSectorsAndANewSessionErasesAgain)
{
    CFlashMemory flash;
    flash.BeginSession();
    flash.Program(kSector * 2 - 0x10, std::vector<std::uint8_t>(0x20, 0x33));
    flash.BeginSession();
    EXPECT_EQ(flash.Program(kSector * 2 - 0x10, std::vector<std::uint8_t>(0x20, 0x44)).nUnerased, 0u);

    std::vector<std::uint32_t> anErased;
    for (const CFlashMemory::SEvent& event : flash.Log()) {
        if (event.eOperation == EOp::Erase)
            anErased.push_back(event.nAddress);
    }
    EXPECT_EQ(anErased, (std::vector<std::uint32_t>{kSector, kSector * 2, kSector, kSector * 2}));
    EXPECT_EQ(flash.Read(kSector * 2 - 0x10, 0x20), std::vector<std::uint8_t>(0x20, 0x44));
}

TEST(FlashMemory, DiffRangesGivesEachRunOfDifferingBytes)
{
    CFlashMemory flash;
    std::vector<std::uint8_t> expected(flash.Content().begin(), flash.Content().end());
    expected[0x10] ^= 1;
    expected[0x11] ^= 1;
    expected[0x7FFFFF] ^= 1;
    using SRange = CFlashMemory::SRange;
    EXPECT_EQ(flash.DiffRanges(expected), (std::vector<SRange>{{0x10, 2}, {0x7FFFFF, 1}}));
    // A shorter reference compares only its own length.
    EXPECT_EQ(flash.DiffRanges(std::span(expected).first(0x11)), (std::vector<SRange>{{0x10, 1}}));
}

TEST(FlashMemory, TheLogShowsAByteProgrammedTwiceBetweenErasures)
{
    const std::vector<std::uint8_t> block(0x100, 0x5A);
    CFlashMemory flash;
    flash.BeginSession();
    flash.Program(kSector - 0x80, block);  // over a sector boundary
    flash.Program(kSector + 0x80, block);  // next to it
    EXPECT_EQ(flash.FirstReprogrammed(), std::nullopt);

    // A new session erases again before the same bytes are written.
    flash.BeginSession();
    flash.Program(kSector - 0x80, block);
    EXPECT_EQ(flash.FirstReprogrammed(), std::nullopt);

    // Without an erase in between, the same values a second time still count.
    flash.Program(kSector + 0x7F, block);
    EXPECT_EQ(flash.FirstReprogrammed(), kSector + 0x7F);
}

TEST(FlashMemory, HoldsComparesFactoryErasedAndWrittenBytesAlike)
{
    CFlashMemory flash;
    flash.Read(0x20000, 1);  // this page is stored before its sector is erased
    flash.BeginSession();
    flash.Program(0x21000, std::vector<std::uint8_t>(0x10, 0x22));

    // From the end of sector 0 to the start of sector 2: factory content,
    // the erased sector 1 with the block in it, factory content again.
    constexpr std::uint32_t kFirst = 0x1F000;
    std::vector<std::uint8_t> expected(0x23000);
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        const std::uint32_t nAddress = kFirst + i;
        expected[i] = nAddress >= kSector && nAddress < 2 * kSector ? 0xFF : CFlashMemory::InitialByte(nAddress);
    }
    std::fill_n(expected.begin() + (0x21000 - kFirst), 0x10, 0x22);
    EXPECT_TRUE(flash.Holds(kFirst, expected));

    for (std::uint32_t nAddress : {0x1F800u, 0x20000u, 0x21008u, 0x30000u, 0x41000u}) {
        SCOPED_TRACE(nAddress);
        std::vector<std::uint8_t> changed = expected;
        changed[nAddress - kFirst] ^= 0x01;
        EXPECT_FALSE(flash.Holds(kFirst, changed));
    }
    EXPECT_EQ(flash.Read(kFirst, static_cast<std::uint32_t>(expected.size())), expected);
}

TEST(FlashMemory, ContainsRejectsRangesPastTheEndWithoutOverflow)
{
    EXPECT_TRUE(CFlashMemory::Contains(0x7FFFFF, 1));
    EXPECT_TRUE(CFlashMemory::Contains(0x800000, 0));
    EXPECT_FALSE(CFlashMemory::Contains(0x7FFFFF, 2));
    EXPECT_FALSE(CFlashMemory::Contains(0x10, 0xFFFFFFFF));
}

}  // namespace
