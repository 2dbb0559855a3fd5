/*
 * Runs an emulator under a plan of faults and checks that each fault hits the request it names and
 * leaves its neighbours alone. A test starts the emulator with a plan, opens a session where the
 * requests need one, and sends requests one at a time. Replies land in the fixture's recording
 * link together with their extra delay, so long delays are compared as numbers and never waited
 * for. Where violations are checked, an empty list shows that the fault itself did not upset the
 * module's view of the protocol.
 */
#include "emulator_fixture.h"

#include <vector>

namespace {

class CFaultPlanTest : public CEmulatorTest {};

TEST_F(CFaultPlanTest, NoReplyLosesExactlyTheNthRequestOfItsKind)
{
    // Requests are counted for each kind separately and from 1: the Download sent after three
    // Model Name requests is still the first Download.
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
    // The unanswered request counts too: three were sent, two were answered, and the count is 3.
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
    // The third argument is the result byte, 00 here where a success carries 01. The whole reply
    // is compared, so the text must match as well.
    EXPECT_EQ(aRefused[0], BuildResultReply(0x03, 0x00, 0x00, "Check Sum Error"));
    // The refused packet was not taken, so the block still waits for offset 0 and the same packet
    // fits. Write Block then finds all 20 bytes there.
    EXPECT_EQ(Result(Download(data, 0)), 0x01);
    EXPECT_EQ(Result(BuildWriteBlock()), 0x01);

    const std::vector<CBytes> aSum = Request(BuildCheckSum(0x60000, 20, Sum16(data)));
    ASSERT_EQ(aSum.size(), 1u);
    EXPECT_EQ(ResultText(aSum[0]), "Flash Verify Error");
    // The same sum over the same range now passes, which shows that the refusal came from the plan
    // and not from the flash content.
    EXPECT_EQ(Result(BuildCheckSum(0x60000, 20, Sum16(data))), 0x01);
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CFaultPlanTest, FailReplyOnAKindWithoutResultByteLeavesItUnanswered)
{
    // The text is never sent: the first request gets silence instead of a refusal, and the second
    // is answered as usual.
    Start({}, SFaultPlan{.aFailReply = {{ERequestKind::ModelName, 1, "Busy"}}});
    EXPECT_TRUE(Request(BuildModelNameRequest()).empty());
    EXPECT_EQ(Request(BuildModelNameRequest()).size(), 1u);
}

TEST_F(CFaultPlanTest, ResendAnswersARunOfDownloadsWith02)
{
    // Downloads 2, 3 and 4 are answered with 02. The first, at offset 0, passes before the run
    // begins, and the fifth is taken after it.
    Start({}, SFaultPlan{.nResendFrom = 2, .nResendTimes = 3});
    OpenSession();
    const CBytes data = Pattern(40, 7);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 40)), 0x01);
    EXPECT_EQ(Result(Download(std::span(data).first(20), 0)), 0x01);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Result(Download(std::span(data).subspan(20), 20)), 0x02);
    EXPECT_EQ(Result(Download(std::span(data).subspan(20), 20)), 0x01);
    EXPECT_EQ(Result(BuildWriteBlock()), 0x01);
    // The packets themselves were good, so the planned 02 replies must not show up as checksum
    // errors.
    EXPECT_EQ(Emulator().ChecksumErrorCount(), 0u);
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CFaultPlanTest, CorruptUploadSpoilsOnlyTheNthUploadReply)
{
    Start({}, SFaultPlan{.nCorruptUpload = 2});
    OpenSession();
    EXPECT_TRUE(Upload(0x1000, 0x20));
    // Upload gives nothing when the reply does not decode. All three requests are the same, so
    // only their position in the count can make the second fail.
    EXPECT_FALSE(Upload(0x1000, 0x20));
    EXPECT_TRUE(Upload(0x1000, 0x20));
}

TEST_F(CFaultPlanTest, SlowWriteBlockDelaysOnlyTheWriteBlockReply)
{
    Start({}, SFaultPlan{.nWriteBlockDelayMs = 40000});
    OpenSession();
    ASSERT_TRUE(WriteBlock(0x60000, Pattern(10, 8)));
    ASSERT_GE(m_link.m_aSent.size(), 2u);
    // Write Block is the last request that the helper sends, so its reply is the last one
    // recorded.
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

TEST_F(CFaultPlanTest, SpoiltRepliesGoWrongOnlyForTheNthRequestOfTheirKind)
{
    struct SCase {
        const char* szName;
        SSpoiltReply fault;
        std::vector<CBytes> expected;  // the replies to the Check Sum, or to an Upload of 8 bytes at 0x60000
    };
    const CBytes data = Pattern(8, 10);
    const CBytes sumOk = BuildResultReply(0x04, 0x02, 0x01);
    CBytes uploadBadSum = BuildUploadReply(data);
    // The checksum stands just before the closing byte of the message. Flipping one bit spoils it
    // and leaves the data and the length as they were.
    uploadBadSum[uploadBadSum.size() - 2] ^= 0x01;
    CBytes sumAsWritten = sumOk;
    // Byte 6 tells which request a reply belongs to: 42 for a Check Sum, 41 for a Write Block. The
    // result stays 01, so only this byte gives the wrong reply away.
    sumAsWritten[6] = 0x41;
    // One byte short means different things by kind: an Upload becomes a well-formed reply with 7
    // bytes of data and a matching checksum, while a Check Sum reply loses its result byte. A
    // wrong checksum changes nothing in a reply that carries none.
    const SCase cases[] = {
        {"02 to a Check Sum", {.eKind = ERequestKind::CheckSum, .eFault = EReplyFault::SendAgain},
         {BuildResultReply(0x04, 0x02, 0x02)}},
        {"wrong checksum of an Upload", {.eKind = ERequestKind::Upload, .eFault = EReplyFault::WrongChecksum},
         {uploadBadSum}},
        {"wrong checksum of a reply that has none", {.eKind = ERequestKind::CheckSum, .eFault = EReplyFault::WrongChecksum},
         {sumOk}},
        {"an Upload one byte short", {.eKind = ERequestKind::Upload, .eFault = EReplyFault::OneByteShort},
         {BuildUploadReply(std::span(data).first(7))}},
        {"a Check Sum reply without its result", {.eKind = ERequestKind::CheckSum, .eFault = EReplyFault::OneByteShort},
         {CBytes{0xF0, 0x43, 0x50, 0x03, 0x00, 0x04, 0x42, 0xF7}}},
        {"the reply of a Write Block to a Check Sum",
         {.eKind = ERequestKind::CheckSum, .eFault = EReplyFault::OtherRequest, .eOther = ERequestKind::WriteBlock},
         {sumAsWritten}},
        {"a Check Sum answered twice", {.eKind = ERequestKind::CheckSum, .eFault = EReplyFault::Duplicated},
         {sumOk, sumOk}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        SSpoiltReply fault = c.fault;
        // The second request is the one to spoil, so that the first gives the good reply and the
        // third shows the return to it.
        fault.nNth = 2;
        // Each case gets a new emulator and so fresh counts. The link keeps the records of earlier
        // cases, but Request returns only what was added since its own call.
        Start({}, SFaultPlan{.aSpoiltReply = {fault}});
        OpenSession();
        // The block has to be in flash first, or the Check Sum would not match and the Upload
        // would return other bytes.
        ASSERT_TRUE(WriteBlock(0x60000, data));
        const CBytes request = c.fault.eKind == ERequestKind::Upload
                                   ? BuildUploadRequest(8, 0x60000 + CFlashMemory::kReadBase)
                                   : BuildCheckSum(0x60000, 8, Sum16(data));
        const std::vector<CBytes> first = Request(request);
        EXPECT_EQ(Request(request), c.expected);
        EXPECT_EQ(Request(request), first) << "only the second request goes wrong";
        EXPECT_TRUE(Emulator().Violations().empty());
    }

    // The copy of a duplicated reply leaves later by the fault's delay.
    Start({}, SFaultPlan{.aSpoiltReply = {{.eKind = ERequestKind::ModelName,
                                           .eFault = EReplyFault::Duplicated,
                                           .nDelayMs = 12}}});
    // The copy is recorded after the original, so the last entry is the one that carries the 12
    // ms.
    ASSERT_EQ(Request(BuildModelNameRequest()).size(), 2u);
    EXPECT_EQ(m_link.m_aSent.back().extraDelay, std::chrono::milliseconds(12));
}

TEST_F(CFaultPlanTest, UnplugOnTheNthRequestPullsThePlugAndGoesSilentUntilAttachedAgain)
{
    Start({}, SFaultPlan{.unplugOn = SRequestRef{ERequestKind::Download, 2}});
    OpenSession();
    const CBytes data = Pattern(40, 9);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 40)), 0x01);
    ASSERT_EQ(Result(Download(std::span(data).first(20), 0)), 0x01);
    // The request that pulls the plug gets no answer itself, and the Model Name request after it
    // meets silence too.
    EXPECT_TRUE(Request(Download(std::span(data).subspan(20), 20)).empty());
    EXPECT_EQ(m_link.m_nUnplugs, 1u);
    EXPECT_TRUE(Request(BuildModelNameRequest()).empty());

    // Plugged in again: the module answers, and update mode must be switched on anew.
    Emulator().Attach(m_link);
    // This is the same emulator attached again, not a new one. The session opened above had
    // switched update mode on, so finding it off shows that the unplugging cleared it.
    EXPECT_EQ(Request(BuildModelNameRequest()).size(), 1u);
    EXPECT_FALSE(Emulator().IsUpdateModeOn());
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CFaultPlanTest, UnplugByTheTestWorksAtAnyMoment)
{
    // No plan is needed here: the test pulls the plug before any request has been sent.
    Start();
    Emulator().Unplug();
    EXPECT_EQ(m_link.m_nUnplugs, 1u);
    EXPECT_TRUE(Request(BuildIdentityRequest()).empty());
}

}  // namespace
