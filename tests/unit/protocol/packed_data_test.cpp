/*
 * Checks how 8-bit data is carried in 7-bit bytes, in both directions. Up to seven data bytes form
 * a group, led by a header byte that holds their top bits. Download messages wrap such groups with
 * a count, an offset and a checksum; Upload replies wrap them with a checksum alone, summed
 * differently. Expected bytes are written out by hand for small cases, while longer ones are
 * compared with plain byte-by-byte versions kept here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "message_bytes.h"
#include "protocol/sysex_codec.h"

using ::testing::ElementsAre;

namespace {

// The length n is separate from the size of the data, so a test can ask for less than the source
// holds.
CBytes Pack(const CBytes& data, std::size_t n)
{
    CSpanByteSource source(data);
    CBytes out;
    PackData(source, n, out);
    return out;
}

// Data that sets and clears bit 7 in every header position.
CBytes Pattern(std::size_t n)
{
    CBytes data(n);
    // The cast wraps at 256. The first four bytes are 0x80, 0x36, 0x5B and 0xEF, so bit 7 is set,
    // clear, clear, set.
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + (i % 3 == 0 ? 0x80 : 0x11));
    return data;
}

// Seven bytes, so the first group header, or F7 in an empty reply, stands at index 7.
CBytes UploadReplyHeader() { return {0xF0, 0x43, 0x50, 0x03, 0x00, 0x03, 0x41}; }

// ---- Packing ------------------------------------------------------------------

TEST(PackData, HeaderCarriesBit7OfEachByteFromBit6Down)
{
    // The first byte's top bit becomes 0x40 and the seventh's 0x01, giving the header 0x41; the
    // data bytes follow with bit 7 cleared.
    EXPECT_EQ(Pack({0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFF}, 7),
              (CBytes{0x41, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x7F}));
}

TEST(PackData, ShortLastGroupHeaderCarriesOnlyPresentBytes)
{
    const CBytes eight(8, 0xFF);
    EXPECT_EQ(Pack(eight, 8), (CBytes{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x40, 0x7F}));
    // The first byte gives 0x40 and the third 0x10, together 0x50. Bits of absent bytes stay
    // clear.
    EXPECT_EQ(Pack({0xFF, 0x00, 0x80}, 3), (CBytes{0x50, 0x7F, 0x00, 0x00}));
}

TEST(PackData, PacksEveryLengthAsByteByByte)
{
    // Up to several chunks of the packer, and every length of a last group.
    for (std::size_t n = 0; n <= 1000; n += (n < 40 ? 1 : 37)) {
        SCOPED_TRACE(n);
        const CBytes data = Pattern(n);
        CBytes expected;
        // The plain reference: one header for up to seven bytes, with byte k of the group in
        // header bit 6 - k, then the bytes without their top bit.
        for (std::size_t i = 0; i < n; i += 7) {
            std::uint8_t nHeader = 0;
            for (std::size_t k = 0; k < 7 && i + k < n; ++k)
                nHeader |= static_cast<std::uint8_t>((data[i + k] >> 7) << (6 - k));
            expected.push_back(nHeader);
            for (std::size_t k = 0; k < 7 && i + k < n; ++k)
                expected.push_back(data[i + k] & 0x7F);
        }
        EXPECT_EQ(Pack(data, n), expected);
    }
}

TEST(PackData, NoHeaderIsLeftWithoutData)
{
    EXPECT_TRUE(Pack({0x01, 0x02}, 0).empty());
    // Fourteen bytes fill two groups exactly and give 14 + 2 = 16; a third header with nothing
    // behind it would give 17.
    EXPECT_EQ(Pack(Pattern(14), 14).size(), 16u);
}

TEST(PackData, LengthIsDataPlusOneHeaderPerGroup)
{
    for (std::size_t n : {0u, 1u, 6u, 7u, 8u, 13u, 14u, 15u, 2450u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Pack(Pattern(n), n).size(), PackedLength(n));
    }
    // 2450 bytes make 350 groups, so 350 headers are added.
    EXPECT_EQ(PackedLength(2450), 2800u);
}

TEST(PackData, StopsWhenTheSourceRunsDryAndNeverTakesMoreThanAsked)
{
    const CBytes data = Pattern(5);
    CSpanByteSource dry(data);
    CBytes out{0xAA};
    // The return value counts data bytes taken, not bytes written. Output is appended, so the 0xAA
    // in front stays.
    EXPECT_EQ(PackData(dry, 10, out), 5u);
    EXPECT_EQ(out.size(), 1 + PackedLength(5));
    EXPECT_EQ(out[0], 0xAA);

    // After two bytes are packed the source must stand at data[2]. A packer that read a whole
    // group ahead would lose bytes for the next message.
    CSpanByteSource source(data);
    CBytes ignored;
    EXPECT_EQ(PackData(source, 2, ignored), 2u);
    const auto next = source.Take(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0], data[2]);
}

// 0xFF + 0x80 + 0x05 is 0x184, whose low seven bits are 4, and 0x80 - 4 gives 0x7C. When the low
// bits are already zero the checksum is 0, not 0x80, which would not fit in seven bits.
TEST(Checksums, SevenBitChecksumMakesTheLow7BitsOfTheSumZero)
{
    EXPECT_EQ(SevenBitChecksum(CBytes{}), 0x00);
    EXPECT_EQ(SevenBitChecksum(CBytes{0x01}), 0x7F);
    EXPECT_EQ(SevenBitChecksum(CBytes{0x7F, 0x7F, 0x02}), 0x00);
    EXPECT_EQ(SevenBitChecksum(CBytes{0xFF, 0x80, 0x05}), 0x7C);
    // The sum is 4177920, far beyond 16 bits, so it must be kept in a wider type.
    EXPECT_EQ(DataSum(CBytes(0x4000, 0xFF)), 0x4000u * 0xFF);
}

// ---- Download -------------------------------------------------------------------

TEST(Download, LayoutCountOffsetPackedDataChecksum)
{
    const CBytes data{0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFF, 0x90};
    CSpanByteSource source(data);
    CBytes out{0x99};
    EXPECT_EQ(BuildDownload(8, 0x00004C92, source, out), 8u);
    // The checksum covers the count and offset text as well as the packed groups, but not the
    // seven bytes in front. The eighth data byte, 0x90, forms a short group: header 0x40, then
    // 0x10.
    const CBytes body = Cat({Text("0008"), Text("00004C92"), {0x41, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x7F},
                             {0x40, 0x10}});
    // The 0x99 that was in the output is gone: BuildDownload replaces the contents, while PackData
    // appends.
    EXPECT_EQ(out, Cat({{0xF0, 0x43, 0x50, 0x03, 0x00, 0x03, 0x00}, body, {SevenBitChecksum(body), 0xF7}}));
}

TEST(Download, LengthIs21PlusPackedLengthAndChecksumCoversBytes7Onwards)
{
    for (std::size_t n : {1u, 6u, 7u, 2450u}) {
        SCOPED_TRACE(n);
        const CBytes data = Pattern(n);
        CSpanByteSource source(data);
        CBytes out;
        BuildDownload(static_cast<std::uint32_t>(n), 0x1234, source, out);
        // The 21 bytes are 7 of header, 4 of count, 8 of offset, the checksum and F7.
        EXPECT_EQ(out.size(), 21 + PackedLength(n));

        std::uint32_t nSum = 0;
        // The sum includes the checksum itself and stops before F7, so its low seven bits must
        // come out as zero.
        for (std::size_t i = 7; i + 1 < out.size(); ++i)
            nSum += out[i];
        EXPECT_EQ(nSum & 0x7F, 0u);
    }
    const CBytes one{0x42};
    CSpanByteSource source(one);
    CBytes out;
    BuildDownload(1, 0, source, out);
    EXPECT_EQ(out.size(), 23u);
    const CBytes big = Pattern(2450);
    CSpanByteSource bigSource(big);
    BuildDownload(2450, 0, bigSource, out);
    EXPECT_EQ(out.size(), 2821u);
}

// The count is written as the ten bytes asked for, "000A", although the source gives four. The
// return value is how the caller learns of the shortfall.
TEST(Download, CountFieldKeepsThePlannedSizeWhenTheSourceRunsDry)
{
    const CBytes data = Pattern(4);
    CSpanByteSource source(data);
    CBytes out;
    EXPECT_EQ(BuildDownload(10, 0, source, out), 4u);
    EXPECT_EQ(CBytes(out.begin() + 7, out.begin() + 11), Text("000A"));
    EXPECT_EQ(out.size(), 21 + PackedLength(4));
    // The module sees a count that its data does not fill.
    EXPECT_FALSE(ParseDownload(out));
}

// A count of zero is valid too and gives back empty data.
TEST(Download, ParseGivesBackWhatWasBuilt)
{
    for (std::size_t n : {0u, 1u, 7u, 8u, 2450u}) {
        SCOPED_TRACE(n);
        const CBytes data = Pattern(n);
        CSpanByteSource source(data);
        CBytes out;
        BuildDownload(static_cast<std::uint32_t>(n), 0x00012345, source, out);
        const auto parsed = ParseDownload(out);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->nCount, n);
        EXPECT_EQ(parsed->nOffset, 0x00012345u);
        EXPECT_EQ(parsed->data, data);
        EXPECT_TRUE(parsed->bChecksumOk);
    }
}

TEST(Download, ParseRejectsMalformedAndFlagsBadChecksum)
{
    const CBytes data = Pattern(9);
    CSpanByteSource source(data);
    CBytes good;
    BuildDownload(9, 0x100, source, good);

    auto withByte = [&](std::size_t nPos, std::uint8_t b) {
        CBytes m = good;
        m[nPos] = b;
        return m;
    };
    CBytes noEnd(good.begin(), good.end() - 1);
    // The added byte goes before F7, so the message still ends properly but decodes to more bytes
    // than its count says.
    CBytes extra = good;
    extra.insert(extra.end() - 1, 0x00);
    const std::size_t nChecksum = good.size() - 2;
    // The positions hit the operation byte, the byte at index 2, the count, the offset, and the
    // first data byte, which may not have bit 7 set. The last case is cut right after the offset.
    for (const CBytes& bad : {withByte(6, 0x01), withByte(2, 0x51), withByte(8, 'a'), withByte(15, 'G'),
                              withByte(20, 0x85), noEnd, extra, CBytes(good.begin(), good.begin() + 19)}) {
        EXPECT_FALSE(ParseDownload(bad));
    }

    // A wrong checksum does not make parsing fail; the message is returned with bChecksumOk false,
    // and the caller must look at it.
    const auto corrupt = ParseDownload(withByte(nChecksum, good[nChecksum] ^ 0x01));
    ASSERT_TRUE(corrupt);
    EXPECT_FALSE(corrupt->bChecksumOk);
    // Flipping bit 0 keeps the byte a valid 7-bit value, so only the checksum can reveal the
    // change.
    const auto dataHit = ParseDownload(withByte(20, good[20] ^ 0x01));
    ASSERT_TRUE(dataHit);
    EXPECT_FALSE(dataHit->bChecksumOk);
}

// ---- Upload replies ---------------------------------------------------------------

std::optional<CBytes> Unpack(const CBytes& message, std::size_t nDest)
{
    // nDest is the room offered, and the result is cut to the bytes really decoded. An empty
    // optional means failure, which differs from an empty payload.
    CBytes dest(nDest);
    const auto n = UnpackReplyData(message, dest);
    if (!n)
        return std::nullopt;
    dest.resize(*n);
    return dest;
}

TEST(UploadReply, RoundTripsEveryLength)
{
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 30; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {18, 2048, 0x4000});
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        const CBytes data = Pattern(n);
        const CBytes reply = BuildUploadReply(data);
        EXPECT_EQ(Unpack(reply, n), data);
        // The fixed 8 bytes are the header and F7. The checksum is there only when there is data.
        EXPECT_EQ(reply.size(), 8 + PackedLength(n) + (n ? 1 : 0));
    }
}

TEST(UploadReply, ChecksumCoversTheDataBytesAsSentOnly)
{
    // Headers 0x7F and 0x40 would shift the sum if they were counted.
    const CBytes reply = BuildUploadReply(CBytes(8, 0xFF));
    // Eight times 0x7F is 0x3F8, with low seven bits 0x78, so the checksum is 0x08.
    EXPECT_EQ(reply, Cat({UploadReplyHeader(), {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x40, 0x7F},
                          {0x08, 0xF7}}));
}

TEST(UploadReply, EmptyPayloadAndFullGroupWithoutChecksum)
{
    EXPECT_EQ(Unpack(Cat({UploadReplyHeader(), {0xF7}}), 0), CBytes{});
    EXPECT_EQ(BuildUploadReply({}), Cat({UploadReplyHeader(), {0xF7}}));

    // Seven data bytes and F7 read as six data bytes and a checksum, which fails.
    const CBytes noChecksum = Cat({UploadReplyHeader(), {0x41, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x7F, 0xF7}});
    // The bytes 0 to 5 sum to 15, and adding 0x7F gives 142, which leaves 14 in the low seven bits
    // instead of 0.
    EXPECT_FALSE(Unpack(noChecksum, 7));
}

TEST(UploadReply, AFailedChecksumNeverYieldsData)
{
    // Whatever the length, also where six bytes of a group, a corrupted
    // checksum and F7 have the shape of a full group of seven bytes.
    for (std::size_t n = 1; n <= 30; ++n) {
        SCOPED_TRACE(n);
        const CBytes data = Pattern(n);
        CBytes badChecksum = BuildUploadReply(data);
        badChecksum[badChecksum.size() - 2] ^= 0x01;
        CBytes badData = BuildUploadReply(data);
        // Index 7 is the first group header, so index 8 is the first data byte.
        badData[8] ^= 0x04;
        // One byte more room than the data needs, so that a misreading with an extra byte cannot
        // fail merely for lack of space.
        EXPECT_FALSE(Unpack(badChecksum, n + 1));
        EXPECT_FALSE(Unpack(badData, n + 1));
    }
}

// The reading of an Upload reply byte by byte: after each data byte, a byte
// followed by F7 is the checksum.
std::optional<CBytes> UnpackBytewise(const CBytes& message, std::size_t nDest)
{
    // Gives -1 past the end, a value no byte can have, so the look-ahead below needs no length
    // checks.
    const auto at = [&](std::size_t nPos) { return nPos < message.size() ? int{message[nPos]} : -1; };
    std::size_t nPos = 7;
    if (at(nPos) == 0xF7)
        return CBytes{};
    CBytes data;
    unsigned nSum = 0;
    for (;;) {
        const int nHeader = at(nPos++);
        if (nHeader < 0)
            return std::nullopt;
        for (int j = 0; j < 7; ++j) {
            const int nByte = at(nPos++);
            if (nByte < 0 || nByte == 0xF7 || data.size() == nDest)
                return std::nullopt;
            // Shifting by j + 1 brings header bit 6 - j up to bit 7: bit 6 for the first byte, bit
            // 0 for the seventh.
            data.push_back(static_cast<std::uint8_t>(nByte | ((nHeader << (j + 1)) & 0x80)));
            nSum += static_cast<unsigned>(nByte);
            // nPos already points past the byte just stored. The sum uses the bytes as sent,
            // without the restored top bit and without headers.
            if (at(nPos) != 0xF7 && at(nPos + 1) == 0xF7)
                return ((static_cast<unsigned>(at(nPos)) + nSum) & 0x7F) == 0 ? std::optional(data) : std::nullopt;
        }
    }
}

TEST(UploadReply, DecodesEveryMessageAsTheBytewiseReadingDoes)
{
    // Replies of every length, then damaged in every way a link or a module
    // can damage them: bytes changed, lost, added, F7 moved.
    std::uint32_t nSeed = 12345;
    // A fixed seed and unsigned wraparound give the same messages on each run, so a failure can be
    // repeated.
    const auto next = [&nSeed] {
        nSeed = nSeed * 1103515245 + 12345;
        return nSeed >> 16;
    };
    constexpr std::uint8_t kAlphabet[] = {0x00, 0x01, 0x3F, 0x7F, 0x80, 0xF0, 0xF7, 0xFF};
    for (int nCase = 0; nCase < 20000; ++nCase) {
        CBytes message = BuildUploadReply(Pattern(next() % 100));
        for (unsigned nHits = next() % 3; nHits > 0; --nHits) {
            const std::size_t nPos = next() % message.size();
            // Half of the bytes come from the short list, which makes F7 and the edges of the
            // 7-bit range far more frequent than chance would.
            const std::uint8_t b = next() % 2 ? kAlphabet[next() % 8] : static_cast<std::uint8_t>(next());
            switch (next() % 3) {
            case 0: message[nPos] = b; break;
            case 1: message.erase(message.begin() + static_cast<std::ptrdiff_t>(nPos)); break;
            default: message.insert(message.begin() + static_cast<std::ptrdiff_t>(nPos), b); break;
            }
            if (message.empty())
                message.push_back(0xF0);
        }
        // Room of 0 to 111 bytes against data of 0 to 99 covers destinations that are too short as
        // well as ample ones.
        const std::size_t nDest = next() % 112;
        SCOPED_TRACE(testing::PrintToString(message) + " into " + std::to_string(nDest));
        ASSERT_EQ(Unpack(message, nDest), UnpackBytewise(message, nDest));
    }
}

TEST(UploadReply, FailsOnF7OutOfPlaceTruncationOrShortDestination)
{
    const CBytes data = Pattern(10);
    // The first group fills indexes 7 to 14. The cut to 12 bytes below therefore falls inside it,
    // and the cut to 15 right behind it.
    const CBytes good = BuildUploadReply(data);
    ASSERT_TRUE(Unpack(good, 10));

    const CBytes header = UploadReplyHeader();
    const CBytes cases[] = {
        Cat({header, {0x00, 0xF7}}),                          // header, then F7 where data belongs
        Cat({header, {0x00, 0x05, 0xF7}}),                    // data ends without checksum
        Cat({header, {0x00, 0x05, 0xF7, 0x06, 0x75, 0xF7}}),  // nothing after the first F7 counts
        CBytes(good.begin(), good.end() - 1),                 // F7 lost
        CBytes(good.begin(), good.begin() + 12),              // cut inside a group
        CBytes(good.begin(), good.begin() + 15),              // cut right after a full group
        CBytes(header.begin(), header.end()),                 // no payload at all
    };
    for (const CBytes& message : cases)
        EXPECT_FALSE(Unpack(message, 64));

    // The message is intact but holds ten bytes; it must fail, not return the first nine.
    EXPECT_FALSE(Unpack(good, 9));
}

}  // namespace
