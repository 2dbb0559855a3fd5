/*
 * Runs installations that meet no fault and checks what reaches the emulated module, from whole
 * images down to single packets. A script line names a flash address, a length, an image slot and
 * a start offset in the image. The engine turns it into segments, and for each segment it selects
 * the block, downloads packets, and has the block written and its sum checked. The first test runs
 * the full installation after a check pass, and the others use short scripts to pin down packet
 * sizes, clipping at the image's end and lines with nothing to send.
 */
#include "updater_rig.h"

#include <gtest/gtest.h>

TEST(Installation, WritesBothImagesAndLeavesEveryOtherByteAlone)
{
    CUpdaterRig rig;
    rig.RunCheckPass();
    ASSERT_TRUE(rig.RunInstallation());

    const CFlashMemory flash = rig.module.Flash();
    // The comparison covers the whole flash, so a stray write outside the two images fails the
    // test just as a wrong byte inside them does.
    const CBytes expected = rig.Expected({{0x3A0000, CUpdaterRig::Image(175)}, {0x020000, CUpdaterRig::Image(170)}});
    EXPECT_TRUE(flash.DiffRanges(expected).empty());

    EXPECT_TRUE(rig.module.Violations().empty());
    // The voice image of 0xC0000 bytes gives 48 segments of 0x4000 and the program image of
    // 0xA0000 gives 40, together 88. Seven packets for each make the 616 downloads.
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::SelectBlock), 88u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::WriteBlock), 88u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::CheckSum), 88u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Download), 616u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::SelectDevice), 1u);
    EXPECT_FALSE(rig.module.IsUpdateModeOn());

    // Segments of 0x4000 bytes, the voice area first, in address order.
    const auto selects = rig.trace.Sent(0x01, 0x02);
    ASSERT_EQ(selects.size(), 88u);
    EXPECT_EQ(selects[0].message, BuildSelectBlock(0x3A0000, 0x4000));
    // Index 47 is the last voice segment, 0x3A0000 + 47 * 0x4000 = 0x45C000. Index 87 is the
    // fortieth program segment, 0x20000 + 39 * 0x4000 = 0xBC000.
    EXPECT_EQ(selects[47].message, BuildSelectBlock(0x45C000, 0x4000));
    EXPECT_EQ(selects[48].message, BuildSelectBlock(0x020000, 0x4000));
    EXPECT_EQ(selects[87].message, BuildSelectBlock(0x0BC000, 0x4000));

    // What the form counts: a progress step per packet, adding up to both
    // images exactly; each area started and done.
    EXPECT_EQ(rig.form.Count(Cmd::Progress), 616);
    EXPECT_EQ(rig.form.ProgressBytes(), 786432u + 655360u);
    EXPECT_EQ(rig.form.Count(Cmd::AreaWriting), 2);
    EXPECT_EQ(rig.form.Count(Cmd::AreaWritten), 2);
    EXPECT_EQ(rig.form.Count(Cmd::ClearProgress), 1);
    EXPECT_EQ(rig.form.Count(Cmd::UpdateEnded), 1);
    // The name is received twice because the probe before the check pass asks for it and the
    // installation asks again.
    EXPECT_EQ(rig.form.Count(Cmd::ModelNameReceived), 2);

    EXPECT_EQ(rig.doc.m_bInstalling, 0);
    EXPECT_EQ(rig.doc.m_bTimedOut, 0);
    EXPECT_TRUE(rig.doc.m_strStatus.empty());
    EXPECT_EQ(rig.doc.m_nState, 18);
    EXPECT_EQ(rig.doc.m_nCurrentFile, 50);
    EXPECT_EQ(rig.doc.m_files[2].nStatus, 2);
    EXPECT_EQ(rig.doc.m_files[2].strCheckVersion, "1.30");
    EXPECT_FALSE(rig.loop.IsTimerRunning(1));
}

TEST(Installation, EachSegmentIsSixFullPacketsAndOneOf1684BytesCheckedByItsSum)
{
    CUpdaterRig rig;
    ASSERT_TRUE(rig.RunInstallationScript("KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\n"
                                          "OPEN_DATA_FILE,2,x_prg.ux\r\nSET_UPDATE_DEVICE,0,\"Main\"\r\n"
                                          "UPDATE_BLOCK,00020000,4000,2,0\r\nSET_UPDATE_MODE_OFF\r\n"));
    const auto downloads = rig.trace.Sent(0x03, 0x00);
    // 0x4000 is 16384 bytes. Six packets of 2450 carry 14700 of them and leave 1684 for the
    // seventh, whose offset is therefore 14700.
    ASSERT_EQ(downloads.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(downloads[i].message.size(), 2821u) << i;
    const auto last = ParseDownload(downloads[6].message);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->nCount, 1684u);
    EXPECT_EQ(last->nOffset, 6u * 2450u);

    const auto image = CUpdaterRig::Image(170).first(0x4000);
    // The sum is taken over the segment's plain image bytes, all 0x4000 at once, and not packet by
    // packet.
    EXPECT_EQ(rig.trace.Sent(0x04, 0x02).at(0).message, BuildCheckSum(0x20000, 0x4000, DataSum(image)));
    EXPECT_TRUE(rig.module.Violations().empty());
}

TEST(Installation, UpdateBlockStopsAtTheEndOfTheImage)
{
    CUpdaterRig rig;
    // 0x100 bytes remain after the start offset; the line asks for 0x1000.
    ASSERT_TRUE(rig.RunInstallationScript("KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\n"
                                          "OPEN_DATA_FILE,2,x_prg.ux\r\nSET_UPDATE_DEVICE,0,\"Main\"\r\n"
                                          "UPDATE_BLOCK,00020000,1000,2,9FF00\r\nSET_UPDATE_MODE_OFF\r\n"));
    // Script numbers are hexadecimal without a prefix. The image is 0xA0000 bytes long, so from
    // 0x9FF00 only 0x100 are left, and the block selected on the module already has the shortened
    // length.
    EXPECT_EQ(rig.trace.Sent(0x01, 0x02).at(0).message, BuildSelectBlock(0x20000, 0x100));
    EXPECT_TRUE(rig.module.Violations().empty());
    EXPECT_TRUE(rig.doc.m_strStatus.empty());
    const auto tail = CUpdaterRig::Image(170).subspan(0x9FF00);
    EXPECT_EQ(rig.module.Flash().Read(0x20000, 0x100), CBytes(tail.begin(), tail.end()));
}

TEST(Installation, ALineWithNothingToSendIsSkipped)
{
    CUpdaterRig rig;
    // The first two update lines start at offset 0xA0000, exactly the size of the image, so no
    // bytes remain for either kind of line. The third names slot 7, which no OPEN_DATA_FILE has
    // filled.
    ASSERT_TRUE(rig.RunInstallationScript("KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\n"
                                          "OPEN_DATA_FILE,2,x_prg.ux\r\nSET_UPDATE_DEVICE,0,\"Main\"\r\n"
                                          "UPDATE_DEVICE,00020000,4000,2,A0000\r\n"
                                          "UPDATE_BLOCK,00020000,1000,2,A0000\r\n"
                                          "UPDATE_DEVICE,00020000,4000,7,0\r\nSET_UPDATE_MODE_OFF\r\n"));
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::SelectBlock), 0u);
    // Update mode off is still sent, which shows that the script went on past the three lines
    // instead of ending at one of them.
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::UpdateModeOff), 1u);
    EXPECT_TRUE(rig.doc.m_strStatus.empty());
    EXPECT_TRUE(rig.loop.Warnings().empty());
}
