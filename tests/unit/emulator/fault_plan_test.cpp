#include "emulator_fixture.h"

#include <vector>

namespace {

class CFaultPlanTest : public CEmulatorTest {};

TEST_F(CFaultPlanTest, NoReplyLosesExactlyTheNthRequestOfItsKind)
{
    Start({}, SFaultPlan{.aNoReply = {{ERequestKind::ModelName, 2}, {ERequestKind::Download, 1}}});
    EXPECT_EQ(Request(BuildModelNameRequest()).size(), 1u);
    EXPECT_TRUE(Request(BuildModelNameRequest()).empty());
    EXPECT_EQ(Request(BuildModelNameRequest()).size(), 1u);

    // A lost Download is not taken: the same packet sent again is.
    OpenSession();
    const CBytes data = Pattern(20, 5);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 20)), 0x01);
    EXPECT_TRUE(Request(Download(data, 0)).empty());
    EXPECT_EQ(Result(Download(data, 0)), 0x01);
    EXPECT_EQ(Emulator().RequestCount(ERequestKind::ModelName), 3u);
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CFaultPlanTest, FailReplyRefusesTheNthRequestWithItsTextAndCarriesNothingOut)
{
    Start({}, SFaultPlan{.aFailReply = {{ERequestKind::Download, 1, "Check Sum Error"},
                                        {ERequestKind::CheckSum, 1, "Flash Verify Error"}}});
    OpenSession();
    const CBytes data = Pattern(20, 6);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 20)), 0x01);
    const std::vector<CBytes> aRefused = Request(Download(data, 0));
    ASSERT_EQ(aRefused.size(), 1u);
    EXPECT_EQ(aRefused[0], BuildResultReply(0x03, 0x00, 0x00, "Check Sum Error"));
    EXPECT_EQ(Result(Download(data, 0)), 0x01);
    EXPECT_EQ(Result(BuildWriteBlock()), 0x01);

    const std::vector<CBytes> aSum = Request(BuildCheckSum(0x60000, 20, Sum16(data)));
    ASSERT_EQ(aSum.size(), 1u);
    EXPECT_EQ(ResultText(aSum[0]), "Flash Verify Error");
    EXPECT_EQ(Result(BuildCheckSum(0x60000, 20, Sum16(data))), 0x01);
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CFaultPlanTest, FailReplyOnAKindWithoutResultByteLeavesItUnanswered)
{
    Start({}, SFaultPlan{.aFailReply = {{ERequestKind::ModelName, 1, "Busy"}}});
    EXPECT_TRUE(Request(BuildModelNameRequest()).empty());
    EXPECT_EQ(Request(BuildModelNameRequest()).size(), 1u);
}

TEST_F(CFaultPlanTest, ResendAnswersARunOfDownloadsWith02)
{
    Start({}, SFaultPlan{.nResendFrom = 2, .nResendTimes = 3});
    OpenSession();
    const CBytes data = Pattern(40, 7);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 40)), 0x01);
    EXPECT_EQ(Result(Download(std::span(data).first(20), 0)), 0x01);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Result(Download(std::span(data).subspan(20), 20)), 0x02);
    EXPECT_EQ(Result(Download(std::span(data).subspan(20), 20)), 0x01);
    EXPECT_EQ(Result(BuildWriteBlock()), 0x01);
    EXPECT_EQ(Emulator().ChecksumErrorCount(), 0u);
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CFaultPlanTest, CorruptUploadSpoilsOnlyTheNthUploadReply)
{
    Start({}, SFaultPlan{.nCorruptUpload = 2});
    OpenSession();
    EXPECT_TRUE(Upload(0x1000, 0x20));
    EXPECT_FALSE(Upload(0x1000, 0x20));
    EXPECT_TRUE(Upload(0x1000, 0x20));
}

TEST_F(CFaultPlanTest, SlowWriteBlockDelaysOnlyTheWriteBlockReply)
{
    Start({}, SFaultPlan{.nWriteBlockDelayMs = 40000});
    OpenSession();
    ASSERT_TRUE(WriteBlock(0x60000, Pattern(10, 8)));
    ASSERT_GE(m_link.m_aSent.size(), 2u);
    EXPECT_EQ(m_link.m_aSent.back().extraDelay, std::chrono::milliseconds(40000));
    for (std::size_t i = 0; i + 1 < m_link.m_aSent.size(); ++i)
        EXPECT_EQ(m_link.m_aSent[i].extraDelay, std::chrono::milliseconds(0));
}

TEST_F(CFaultPlanTest, LateReplyDelaysOnlyTheNthReplyOfItsKind)
{
    Start({}, SFaultPlan{.aLateReply = {{.eKind = ERequestKind::ModelName, .nNth = 2, .nDelayMs = 6000}}});
    ASSERT_EQ(Request(BuildModelNameRequest()).size(), 1u);
    ASSERT_EQ(Request(BuildModelNameRequest()).size(), 1u);
    ASSERT_EQ(Request(BuildModelNameRequest()).size(), 1u);
    ASSERT_EQ(m_link.m_aSent.size(), 3u);
    EXPECT_EQ(m_link.m_aSent[0].extraDelay, std::chrono::milliseconds(0));
    EXPECT_EQ(m_link.m_aSent[1].extraDelay, std::chrono::milliseconds(6000));
    EXPECT_EQ(m_link.m_aSent[2].extraDelay, std::chrono::milliseconds(0));
}

TEST_F(CFaultPlanTest, UnplugOnTheNthRequestPullsThePlugAndGoesSilentUntilAttachedAgain)
{
    Start({}, SFaultPlan{.unplugOn = SRequestRef{ERequestKind::Download, 2}});
    OpenSession();
    const CBytes data = Pattern(40, 9);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 40)), 0x01);
    ASSERT_EQ(Result(Download(std::span(data).first(20), 0)), 0x01);
    EXPECT_TRUE(Request(Download(std::span(data).subspan(20), 20)).empty());
    EXPECT_EQ(m_link.m_nUnplugs, 1u);
    EXPECT_TRUE(Request(BuildModelNameRequest()).empty());

    // Plugged in again: the module answers, and update mode must be switched on anew.
    Emulator().Attach(m_link);
    EXPECT_EQ(Request(BuildModelNameRequest()).size(), 1u);
    EXPECT_FALSE(Emulator().IsUpdateModeOn());
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CFaultPlanTest, UnplugByTheTestWorksAtAnyMoment)
{
    Start();
    Emulator().Unplug();
    EXPECT_EQ(m_link.m_nUnplugs, 1u);
    EXPECT_TRUE(Request(BuildIdentityRequest()).empty());
}

}  // namespace
