/*
 * Checks the number fields of the protocol in both directions: fixed-width hex text of eight or
 * four digits, and eight bytes of one nibble each. The Append functions add to what is already
 * there, and the Parse functions give nothing unless length and digits fit exactly.
 */
#include <gtest/gtest.h>

#include "message_bytes.h"
#include "protocol/sysex_codec.h"

namespace {

struct SHexCase {
    std::uint32_t nValue;
    std::string_view strHex8;
    std::string_view strHex4;
};

// The four-digit form drops the high half, so 0x00020000 becomes "0000" and parses back as 0.
constexpr SHexCase kHexCases[] = {
    {0x020BFFE6, "020BFFE6", "FFE6"},
    {0x00000012, "00000012", "0012"},
    {0x00020000, "00020000", "0000"},
    {0x00000000, "00000000", "0000"},
    {0xFFFFFFFF, "FFFFFFFF", "FFFF"},
    {0xA1B2C3D4, "A1B2C3D4", "C3D4"},
};

TEST(FieldEncoding, HexTextIsUppercaseFixedWidthAndHex4KeepsLow16Bits)
{
    for (const SHexCase& c : kHexCases) {
        SCOPED_TRACE(c.strHex8);
        EXPECT_EQ(AppendHex8(c.nValue), c.strHex8);
        EXPECT_EQ(AppendHex4(c.nValue), c.strHex4);
        EXPECT_EQ(ParseHex8(Text(c.strHex8)), c.nValue);
        EXPECT_EQ(ParseHex4(Text(c.strHex4)), c.nValue & 0xFFFF);
    }
}

TEST(FieldEncoding, HexIsAppendedAfterExistingText)
{
    EXPECT_EQ(AppendHex8(0x2A, "0012"), "00120000002A");
    EXPECT_EQ(AppendHex4(0x2A, "x"), "x002A");
}

TEST(FieldEncoding, HexParsingRejectsAnythingButUppercaseDigitsOfExactWidth)
{
    // The characters ':', '@' and '/' are the ASCII neighbours of '9', 'A' and '0', which a range
    // check off by one would let in.
    for (std::string_view strBad : {"020bffe6", "020BFFEG", "0000000:", "0000000@", "0000000/", " 0000001", "0000001",
                                    "000000012"}) {
        SCOPED_TRACE(strBad);
        EXPECT_FALSE(ParseHex8(Text(strBad)));
    }
    for (std::string_view strBad : {"ffe6", "00G0", "012", "00120"}) {
        SCOPED_TRACE(strBad);
        EXPECT_FALSE(ParseHex4(Text(strBad)));
    }
}

TEST(FieldEncoding, Nibble8HoldsOneDigitPerByteMostSignificantFirst)
{
    CBytes out{0x55};
    AppendNibble8(0x020BFFE6, out);
    // The 0x55 placed in front must survive, and is skipped again before parsing.
    EXPECT_EQ(out, (CBytes{0x55, 0x00, 0x02, 0x00, 0x0B, 0x0F, 0x0F, 0x0E, 0x06}));
    EXPECT_EQ(ParseNibble8(std::span(out).subspan(1)), 0x020BFFE6u);

    // 0x10 does not fit in a nibble, and seven bytes are one too few.
    EXPECT_FALSE(ParseNibble8(CBytes{0, 0, 0, 0, 0, 0, 0, 0x10}));
    EXPECT_FALSE(ParseNibble8(CBytes{0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
