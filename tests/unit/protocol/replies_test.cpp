/*
 * Checks how incoming messages are recognised and read: ClassifyMessage sorts whole messages by
 * their leading bytes, and ReplyCommand turns a pair of group and operation into a command number.
 * The remaining tests read the result text, model name, identity bytes and memory dump out of a
 * reply. Messages come partly from the codec's own builders and partly from bytes written by hand,
 * so that a mistake shared by builder and reader would still show.
 */
#include <gtest/gtest.h>

#include "message_bytes.h"
#include "protocol/sysex_codec.h"

namespace {

TEST(Classify, RecognitionTable)
{
    struct SCase {
        const char* szName;
        CBytes message;
        EMessageKind eKind;
    };
    // Byte 2 of an update reply may be 0x50 or 0x5F but not 0x40 or 0x60. The short messages start
    // correctly but end before the bytes that decide their kind, so the length must be checked
    // before those bytes are read.
    const SCase cases[] = {
        {"update reply", {0xF0, 0x43, 0x50, 0x03, 0x00, 0x00, 0x40, 0xF7}, EMessageKind::UpdateReply},
        {"update reply 5F", {0xF0, 0x43, 0x5F, 0x03, 0x00, 0x03, 0x40, 0x01, 0xF7}, EMessageKind::UpdateReply},
        {"update reply 60", {0xF0, 0x43, 0x60, 0x03, 0x00, 0x03, 0x40, 0x01, 0xF7}, EMessageKind::Ignored},
        {"update reply 40", {0xF0, 0x43, 0x40, 0x03, 0x00, 0x03, 0x40, 0x01, 0xF7}, EMessageKind::Ignored},
        {"byte 3 not 03", {0xF0, 0x43, 0x50, 0x04, 0x00, 0x03, 0x40, 0x01, 0xF7}, EMessageKind::Ignored},
        {"memory dump", BuildMemoryDump(1, 2, CBytes{0x12}), EMessageKind::MemoryDump},
        {"dump byte 4 not 12", {0xF0, 0x43, 0x73, 0x01, 0x13, 0xF7}, EMessageKind::Ignored},
        {"identity reply", BuildIdentityReply({0x00, 0x41, 0x4B, 0x06}), EMessageKind::IdentityReply},
        {"identity device 00", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x00, 0x41, 0x4B, 0x06, 0xF7},
         EMessageKind::Ignored},
        {"identity other maker", {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x41, 0x00, 0x41, 0x4B, 0x06, 0xF7},
         EMessageKind::Ignored},
        {"no F0", {0x00, 0x43, 0x50, 0x03, 0x00, 0x00, 0x40, 0xF7}, EMessageKind::Ignored},
        {"empty", {}, EMessageKind::Ignored},
        {"F0 alone", {0xF0}, EMessageKind::Ignored},
        {"short update reply", {0xF0, 0x43, 0x50, 0x03, 0xF7}, EMessageKind::Ignored},
        {"short dump", {0xF0, 0x43, 0x73, 0x01}, EMessageKind::Ignored},
        {"short identity", {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x43, 0x00, 0xF7}, EMessageKind::Ignored},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(ClassifyMessage(c.message), c.eKind);
    }
}

TEST(Classify, ReplyTableRoutesEachPairAndNothingElse)
{
    struct SCase {
        std::uint8_t nGroup;
        std::uint8_t nOperation;
        std::uint32_t nCommand;
    };
    // A command of 0 means that the pair has no handler. The gaps lie between valid operations, as
    // 0x42 does in group 0x05, and the last row is a valid-looking pair with its halves swapped.
    constexpr SCase cases[] = {
        {0x00, 0x40, 10139}, {0x00, 0x41, 10107}, {0x00, 0x42, 10108}, {0x01, 0x41, 10140}, {0x01, 0x42, 1030},
        {0x03, 0x40, 10137}, {0x03, 0x41, 10181}, {0x04, 0x41, 10134}, {0x04, 0x42, 10135}, {0x05, 0x40, 10133},
        {0x05, 0x41, 10154}, {0x05, 0x43, 10136}, {0x00, 0x00, 0},     {0x00, 0x43, 0},     {0x01, 0x40, 0},
        {0x03, 0x42, 0},     {0x05, 0x42, 0},     {0x02, 0x41, 0},     {0x40, 0x00, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.nGroup} << ' ' << int{c.nOperation});
        EXPECT_EQ(ReplyCommand(c.nGroup, c.nOperation), c.nCommand);
    }
}

TEST(Replies, ResultReplyAndItsErrorText)
{
    const CBytes failed = BuildResultReply(0x03, 0x00, 0x03, "CHECK SUM ERROR");
    // The arguments 3, 0 and 3 come out as the bytes 03, 40 and 03, and the text starts right
    // after them at index 8.
    EXPECT_EQ(failed, Cat({{0xF0, 0x43, 0x50, 0x03, 0x00, 0x03, 0x40, 0x03}, Text("CHECK SUM ERROR"), {0xF7}}));
    EXPECT_EQ(ResultText(failed), "CHECK SUM ERROR");

    EXPECT_EQ(ResultText(BuildResultReply(0x04, 0x02, 0x01)), "");
    // Here F7 stands where the result byte would be, and the next message stops even earlier; both
    // must give empty text, not a read past the end.
    EXPECT_EQ(ResultText(CBytes{0xF0, 0x43, 0x50, 0x03, 0x00, 0x04, 0x42, 0xF7}), "");
    EXPECT_EQ(ResultText(CBytes{0xF0, 0x43, 0x50}), "");
}

TEST(Replies, ModelNameIsTextUpToF7AndAtMost104Characters)
{
    const CBytes reply = BuildModelNameReply("ZVK-SB");
    EXPECT_EQ(reply, Cat({{0xF0, 0x43, 0x50, 0x03, 0x00, 0x00, 0x42}, Text("ZVK-SB"), {0xF7}}));
    EXPECT_EQ(ModelNameOf(reply), "ZVK-SB");

    const std::string strLong(104, 'M');
    // The name given has 108 characters, and only the first 104 come back.
    EXPECT_EQ(ModelNameOf(BuildModelNameReply(strLong + "tail")), strLong);
    EXPECT_EQ(ModelNameOf(BuildModelNameReply("")), "");
    // Without a closing F7 there is no name to read.
    EXPECT_EQ(ModelNameOf(CBytes{0xF0, 0x43, 0x50, 0x03, 0x00, 0x00, 0x42}), "");
}

TEST(Replies, IdentityBytesAreBytes6To9)
{
    const CBytes reply = BuildIdentityReply({0x00, 0x41, 0x4B, 0x06});
    // Only the first ten bytes and the closing F7 are compared; what lies between them is left
    // open.
    EXPECT_EQ(CBytes(reply.begin(), reply.begin() + 10),
              (CBytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x43, 0x00, 0x41, 0x4B, 0x06}));
    EXPECT_EQ(reply.back(), 0xF7);
    EXPECT_EQ(IdentityOf(reply), (std::array<std::uint8_t, 4>{0x00, 0x41, 0x4B, 0x06}));
}

// Five fixed bytes and two numbers of eight nibbles make 21 bytes, so dump data starts at index
// 21.
CBytes DumpHeader(std::uint32_t nFirst, std::uint32_t nSecond)
{
    CBytes out{0xF0, 0x43, 0x73, 0x01, 0x12};
    AppendNibble8(nFirst, out);
    AppendNibble8(nSecond, out);
    return out;
}

TEST(MemoryDump, PairsOfNibblesHighFirstAndAnOddNibbleDropped)
{
    // 0A and 0B join to 0xAB, 01 and 02 to 0x12; the final 03 has no partner and is dropped
    // without failing the dump.
    const auto dump = ParseMemoryDump(Cat({DumpHeader(0x020BFFE6, 0x020BFFF7), {0x0A, 0x0B, 0x01, 0x02, 0x03, 0xF7}}));
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->nFirst, 0x020BFFE6u);
    EXPECT_EQ(dump->nSecond, 0x020BFFF7u);
    EXPECT_EQ(dump->data, (CBytes{0xAB, 0x12}));

    // A dump without data is still valid, unlike the malformed ones, which give no result at all.
    const auto empty = ParseMemoryDump(Cat({DumpHeader(0, 0), {0xF7}}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.empty());
}

TEST(MemoryDump, BuiltDumpParsesBack)
{
    const CBytes data{0x00, 0xFF, 0x80, 0x7F, 0x5A};
    const auto dump = ParseMemoryDump(BuildMemoryDump(7, 0xFFFFFFFF, data));
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->nFirst, 7u);
    EXPECT_EQ(dump->nSecond, 0xFFFFFFFFu);
    EXPECT_EQ(dump->data, data);
}

TEST(MemoryDump, MalformedDumpsGiveNothing)
{
    CBytes badAddress = Cat({DumpHeader(0, 0), {0xF7}});
    // Index 12 is the last nibble of the first number, and 0x10 is too large for a nibble.
    badAddress[12] = 0x10;
    // After the bad nibble come a dump too short for its two numbers, one without F7, and a
    // message of full length whose leading bytes belong to another kind.
    const CBytes cases[] = {
        badAddress,
        CBytes{0xF0, 0x43, 0x73, 0x01, 0x12, 0x00, 0xF7},
        Cat({DumpHeader(0, 0), {0x01, 0x02}}),
        Cat({{0xF0, 0x43, 0x50, 0x03, 0x00}, CBytes(16, 0), {0xF7}}),
    };
    for (const CBytes& message : cases)
        EXPECT_FALSE(ParseMemoryDump(message));
}

}  // namespace
