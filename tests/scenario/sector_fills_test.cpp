#include "updater_rig.h"

#include <gtest/gtest.h>

namespace {

std::string ScriptWriting(const std::string& strLine)
{
    return "KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\nOPEN_DATA_FILE,2,x_prg.ux\r\n"
           "SET_UPDATE_DEVICE,0,\"Main\"\r\n" +
           strLine + "\r\nSET_UPDATE_MODE_OFF\r\n";
}

std::uint32_t AddressOf(const CBytes& request, std::size_t nPos)
{
    return *ParseHex8(std::span(request).subspan(nPos, 8));
}

}  // namespace

TEST(SectorFills, NeighboursOfAnUnalignedRangeSurviveByteForByte)
{
    struct SCase {
        const char* szLine;
        std::uint32_t nAddress;
        std::uint32_t nImageStart;
    };
    const SCase cases[] = {
        {"UPDATE_DEVICE,00021000,00004000,2,0", 0x21000, 0},          // head and tail
        {"UPDATE_DEVICE,00020000,00004000,2,9F000", 0x20000, 0x9F000},  // tail only
        {"UPDATE_DEVICE,00021000,00004000,2,1000", 0x21000, 0x1000},   // head only
        {"UPDATE_DEVICE,00021000,00010000,2,0", 0x21000, 0},          // segments above the fill chunk
        {"UPDATE_DEVICE,00021234,00000100,2,9FF00", 0x21234, 0x9FF00},  // small range inside one sector
    };
    for (const SCase& c : cases) {
        CUpdaterRig rig;
        ASSERT_TRUE(rig.RunInstallationScript(ScriptWriting(c.szLine))) << c.szLine;
        const CBytes expected = rig.Expected({{c.nAddress, CUpdaterRig::Image(170).subspan(c.nImageStart)}});
        EXPECT_TRUE(rig.module.Flash().DiffRanges(expected).empty()) << c.szLine;
        EXPECT_TRUE(rig.module.Violations().empty()) << c.szLine;
        EXPECT_TRUE(rig.doc.m_strStatus.empty()) << c.szLine << ": " << rig.doc.m_strStatus;
        EXPECT_EQ(rig.doc.m_bTimedOut, 0) << c.szLine;
        // Every fill chunk fits the 16-bit length of the Upload Request.
        for (const auto& upload : rig.trace.Sent(0x03, 0x01))
            EXPECT_LE(*ParseHex4(std::span(upload.message).subspan(7, 4)), 0x8000u) << c.szLine;
        EXPECT_EQ(rig.doc.m_blocks[2].bHeadFlags, 0) << c.szLine;
        EXPECT_EQ(rig.doc.m_blocks[2].bTailFlags, 0) << c.szLine;
    }
}

TEST(SectorFills, TheProgressCountsTheImageBytesAndNotTheFillsWrittenBack)
{
    struct SCase {
        const char* szLine;
        std::uint32_t nImageStart;
    };
    const SCase cases[] = {
        {"UPDATE_DEVICE,00021000,00004000,2,0", 0},          // head and tail
        {"UPDATE_DEVICE,00020000,00004000,2,9F000", 0x9F000},  // tail only
        {"UPDATE_DEVICE,00021000,00004000,2,1000", 0x1000},   // head only
    };
    for (const SCase& c : cases) {
        CUpdaterRig rig;
        ASSERT_TRUE(rig.RunInstallationScript(ScriptWriting(c.szLine))) << c.szLine;
        ASSERT_TRUE(rig.doc.m_strStatus.empty()) << c.szLine << ": " << rig.doc.m_strStatus;
        EXPECT_EQ(rig.form.ProgressBytes(), 0xA0000u - c.nImageStart) << c.szLine;
    }
}

TEST(SectorFills, BothFillsAreReadBeforeTheHeadIsWrittenBackAndTheTailComesLast)
{
    CUpdaterRig rig;
    ASSERT_TRUE(rig.RunInstallationScript(ScriptWriting("UPDATE_DEVICE,00021000,00004000,2,0")));

    // The reads: the head first, then the tail in chunks of 0x8000.
    const auto uploads = rig.trace.Sent(0x03, 0x01);
    ASSERT_EQ(uploads.size(), 1u + 4u);
    EXPECT_EQ(uploads[0].message, BuildUploadRequest(0x1000, 0x02020000));
    EXPECT_EQ(uploads[1].message, BuildUploadRequest(0x8000, 0x020C1000));
    EXPECT_EQ(uploads[4].message, BuildUploadRequest(0x7000, 0x020D9000));

    // Each chunk read is confirmed by its sum at its device address.
    const auto sums = rig.trace.Sent(0x04, 0x02);
    EXPECT_EQ(AddressOf(sums[0].message, 7), 0x20000u);
    EXPECT_EQ(AddressOf(sums[1].message, 7), 0xC1000u);

    // The writes: the head back first, then the main range, then the tail back.
    const auto selects = rig.trace.Sent(0x01, 0x02);
    ASSERT_FALSE(selects.empty());
    EXPECT_GT(selects.front().at, uploads.back().at) << "nothing is written before both fills are read";
    EXPECT_EQ(selects.front().message, BuildSelectBlock(0x20000, 0x1000));
    EXPECT_EQ(selects[1].message, BuildSelectBlock(0x21000, 0x4000));
    EXPECT_EQ(selects[40].message, BuildSelectBlock(0xBD000, 0x4000));
    EXPECT_EQ(selects[41].message, BuildSelectBlock(0xC1000, 0x8000));
    EXPECT_EQ(selects.back().message, BuildSelectBlock(0xD9000, 0x7000));
    EXPECT_EQ(selects.size(), 1u + 40u + 4u);

    // The line is done once, after the tail.
    EXPECT_EQ(rig.form.Count(Cmd::AreaWritten), 1);
    EXPECT_EQ(rig.form.Count(Cmd::AreaWriting), 1);
}

TEST(SectorFills, AShortRangeMovesItsSectorsRemainderInChunksOfTheFillsOwnSize)
{
    // Two bytes at 0x9FFFE: the head fill is the rest of the sector, 0x1FFFE bytes.
    CUpdaterRig rig;
    ASSERT_TRUE(rig.RunInstallationScript(ScriptWriting("UPDATE_DEVICE,0009FFFE,00004000,2,9FFFE")));
    const CBytes expected = rig.Expected({{0x9FFFE, CUpdaterRig::Image(170).subspan(0x9FFFE)}});
    EXPECT_TRUE(rig.module.Flash().DiffRanges(expected).empty());
    EXPECT_TRUE(rig.module.Violations().empty());
    EXPECT_EQ(rig.doc.LastRun().eEnd, ERunEnd::Completed);

    const auto uploads = rig.trace.Sent(0x03, 0x01);
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[0].message, BuildUploadRequest(0x8000, 0x02080000));
    EXPECT_EQ(uploads[3].message, BuildUploadRequest(0x7FFE, 0x02098000));
    const auto selects = rig.trace.Sent(0x01, 0x02);
    ASSERT_EQ(selects.size(), 4u + 1u);
    EXPECT_EQ(selects[3].message, BuildSelectBlock(0x98000, 0x7FFE));
    EXPECT_EQ(selects[4].message, BuildSelectBlock(0x9FFFE, 2));
    // One sum per chunk read, per chunk written back and for the two bytes.
    EXPECT_EQ(rig.trace.Sent(0x04, 0x02).size(), 4u + 4u + 1u);
}
