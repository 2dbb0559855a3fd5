/*
 * Checks an emulated module's side of a message protocol: which requests it answers, what it
 * refuses and what ends up in its flash memory. A test calls Start first, then usually
 * OpenSession, and sends built messages through Request, which returns the replies, or Result,
 * which gives the result code of the reply. Block writes follow a fixed path: select a block,
 * download packets at rising offsets, write the block, then check its sum. The emulator keeps a
 * list of violations and counters beside its replies, so a test can also see how a request was
 * judged when no reply came.
 */
#include "emulator_fixture.h"
#include "protocol/model_table.h"

#include <string>
#include <vector>

namespace {

TEST_F(CEmulatorTest, AnswersIdentityInBothModesAndModelNameOnlyInUpdateMode)
{
    struct SCase {
        EModuleMode eMode;
        bool bAnswersModelName;
    };
    // Start runs again for each mode and gives fresh counters, which is why the model name count
    // below is 1 in both rounds, not 2 in the second.
    for (const SCase& c : {SCase{EModuleMode::Update, true}, SCase{EModuleMode::Normal, false}}) {
        SCOPED_TRACE(c.bAnswersModelName ? "update mode" : "normal mode");
        Start({.eMode = c.eMode, .strModelCode = "ZVK-XX", .abIdentity = {0x00, 0x41, 0x48, 0x06}});

        const std::vector<CBytes> aIdentity = Request(BuildIdentityRequest());
        ASSERT_EQ(aIdentity.size(), 1u);
        EXPECT_EQ(ClassifyMessage(aIdentity[0]), EMessageKind::IdentityReply);
        EXPECT_EQ(IdentityOf(aIdentity[0]), (std::array<std::uint8_t, 4>{0x00, 0x41, 0x48, 0x06}));

        const std::vector<CBytes> aModel = Request(BuildModelNameRequest());
        ASSERT_EQ(aModel.size(), c.bAnswersModelName ? 1u : 0u);
        if (c.bAnswersModelName) {
            EXPECT_EQ(ModelNameOf(aModel[0]), "ZVK-XX");
        }
        // The request counts even in normal mode, where it gets no reply and is no violation.
        EXPECT_EQ(Emulator().RequestCount(ERequestKind::ModelName), 1u);
        EXPECT_TRUE(Emulator().Violations().empty());
    }
}

TEST_F(CEmulatorTest, DefaultsAreTheZvk700)
{
    Start();
    const std::vector<CBytes> aIdentity = Request(BuildIdentityRequest());
    ASSERT_EQ(aIdentity.size(), 1u);
    const SModel* pModel = FindModelByIdentity(IdentityOf(aIdentity[0]));
    // The pointer is null for an identity outside the table, so this must stop the test before the
    // dereference below.
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->strCode, kSupportedModel);
    const std::vector<CBytes> aModel = Request(BuildModelNameRequest());
    ASSERT_EQ(aModel.size(), 1u);
    EXPECT_EQ(ModelNameOf(aModel[0]), kSupportedModel);
}

TEST_F(CEmulatorTest, NormalModeIgnoresTheUpdateProtocolUntilRestartedInUpdateMode)
{
    Start({.eMode = EModuleMode::Normal});
    // An ignored request gives an empty list, not a refusal with code 0x00, and by the last check
    // of this test it adds no violation either.
    EXPECT_TRUE(Request(BuildUpdateModeOn(kKeyword)).empty());
    EXPECT_TRUE(Request(BuildSelectBlock(0, 0x10)).empty());
    EXPECT_FALSE(Emulator().IsUpdateModeOn());

    Emulator().SetMode(EModuleMode::Update);
    EXPECT_EQ(Result(BuildUpdateModeOn(kKeyword)), 0x01);
    EXPECT_TRUE(Emulator().IsUpdateModeOn());
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CEmulatorTest, SessionMessagesAreAnsweredInTheirReplyFormat)
{
    Start();
    struct SCase {
        CBytes request;
        std::uint8_t nGroup;
        std::uint8_t nOperation;
    };
    // The order is a valid session: update mode goes on first, since Select Device without it is a
    // Mode Error, and off last, which the final check relies on.
    const std::vector<SCase> aCases{
        {BuildUpdateModeOn(kKeyword), 0x00, 0x40}, {BuildSelectDevice(0), 0x01, 0x41},
        {BuildUpBaudrate(), 0x05, 0x40},           {BuildBaudrateReset(), 0x05, 0x41},
        {BuildUpdateModeOff(), 0x00, 0x41},
    };
    for (const SCase& c : aCases) {
        const std::vector<CBytes> aReplies = Request(c.request);
        ASSERT_EQ(aReplies.size(), 1u);
        // The table lists operations as the replies carry them, 0x40 above the number
        // BuildResultReply takes: Select Device is 0x41 here and 0x01 there.
        EXPECT_EQ(aReplies[0], BuildResultReply(c.nGroup, c.nOperation - 0x40, 0x01));
    }
    EXPECT_FALSE(Emulator().IsUpdateModeOn());
}

TEST_F(CEmulatorTest, StartsWithVersionStampsAtBothImageEnds)
{
    // The second stamp names no version, so the default of 120 is expected for it.
    Start({.aStamps = {{.nAddress = kProgramStampAddress, .strVersion = "110"}, {.nAddress = kVoiceStampAddress}}});
    OpenSession();
    const std::optional<CBytes> program = Upload(kProgramStampAddress, 26);
    const std::optional<CBytes> voice = Upload(kVoiceStampAddress, 26);
    ASSERT_TRUE(program && voice);
    // A stamp is 26 bytes: 3 characters of version and 15 of date and time (8 + 1 + 6), which
    // makes 18, then 8 zero bytes.
    EXPECT_EQ(std::string(program->begin(), program->begin() + 18), "11020190520 120000");
    EXPECT_EQ(std::string(voice->begin(), voice->begin() + 3), "120");
    EXPECT_EQ(CBytes(voice->begin() + 18, voice->end()), CBytes(8, 0x00));
}

TEST_F(CEmulatorTest, UploadReturnsMemoryAtTheAbsoluteAddressLessTheReadBase)
{
    Start();
    OpenSession();
    // 0x7FF000 + 0x1000 is 0x800000, the first address outside the memory, so this reads right up
    // to the last byte.
    const std::optional<CBytes> data = Upload(0x7FF000, 0x1000);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, Emulator().Flash().Read(0x7FF000, 0x1000));
    // A length of zero must still be answered: the comparison fails for an empty optional and
    // holds only for a present, empty byte list.
    EXPECT_EQ(Upload(0x100, 0), CBytes{});
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CEmulatorTest, WritesADownloadedBlockAndAcceptsOnlyTheRightCheckSum)
{
    Start();
    OpenSession();
    // 0x4000 is 16384 bytes, and 6 * 2450 + 1684 gives the seven Download requests counted below.
    const CBytes data = Pattern(0x4000, 3);  // 6 full packets and one of 1684 bytes
    ASSERT_TRUE(WriteBlock(0x20000, data));
    EXPECT_EQ(Emulator().Flash().Read(0x20000, 0x4000), data);
    EXPECT_EQ(Emulator().RequestCount(ERequestKind::Download), 7u);

    struct SCase {
        std::uint32_t nAddress;
        std::uint32_t nLength;
        std::uint32_t nSum;
        std::string strReply;
    };
    const std::uint32_t nSum = Sum16(data);
    // Each entry breaks one thing. The second carries the right sum for its 0x3FFF bytes, so its
    // refusal can come only from the length.
    const std::vector<SCase> aWrong{
        {0x20000, 0x4000, nSum + 1, "Sum Error"},
        {0x20000, 0x3FFF, Sum16(std::span(data).first(0x3FFF)), "Length Error"},
        {0x20001, 0x4000, nSum, "Address Error"},
    };
    for (const SCase& c : aWrong) {
        const std::vector<CBytes> aReplies = Request(BuildCheckSum(c.nAddress, c.nLength, c.nSum));
        ASSERT_EQ(aReplies.size(), 1u);
        EXPECT_EQ(aReplies[0][7], 0x00);
        EXPECT_EQ(ResultText(aReplies[0]), c.strReply);
    }
    // Each refusal adds one violation but leaves the written block open to checking, so the
    // correct request below still succeeds.
    EXPECT_EQ(Emulator().Violations().size(), aWrong.size());
    // The sum's higher bits are not carried: the module compares the low 16.
    EXPECT_EQ(Result(BuildCheckSum(0x20000, 0x4000, DataSum(data))), 0x01);
}

TEST_F(CEmulatorTest, ChecksARangeJustUploadedAtItsDeviceAddress)
{
    Start();
    OpenSession();
    const std::optional<CBytes> data = Upload(0x20000, 0x800);
    ASSERT_TRUE(data);
    EXPECT_EQ(Result(BuildCheckSum(0x20000, 0x800, Sum16(*data))), 0x01);
    // Check Sum takes the device address, without the read base that an upload adds. The same
    // range with the base added is refused.
    EXPECT_EQ(Result(BuildCheckSum(0x20000 + CFlashMemory::kReadBase, 0x800, Sum16(*data))), 0x00);
}

TEST_F(CEmulatorTest, WritingAfterTheHeadKeepsItWritingWithoutItLosesIt)
{
    Start();
    OpenSession();
    // Saved before any write, because the first write into the sector erases these bytes too.
    const CBytes head = Emulator().Flash().Read(0x20000, 0x1000);
    const CBytes main = Pattern(0x2000, 9);

    // Main range first: the first write erases the sector, the head is gone.
    ASSERT_TRUE(WriteBlock(0x21000, main));
    EXPECT_EQ(Upload(0x20000, 0x1000), CBytes(0x1000, 0xFF));

    // Head written back first, then the main range into the same sector: both kept.
    ASSERT_EQ(Result(BuildUpdateModeOn(kKeyword)), 0x01);
    ASSERT_EQ(Result(BuildSelectDevice(0)), 0x01);
    // Update mode was switched on anew, so this write erases the sector again. The write at
    // 0x21000 then finds it erased already and leaves the head alone.
    ASSERT_TRUE(WriteBlock(0x20000, head));
    ASSERT_TRUE(WriteBlock(0x21000, main));
    EXPECT_EQ(Upload(0x20000, 0x1000), head);
    EXPECT_EQ(Upload(0x21000, 0x2000), main);
    EXPECT_TRUE(Emulator().Violations().empty());
}

TEST_F(CEmulatorTest, OverwritingDifferentDataIsAWriteErrorUntilUpdateModeIsSwitchedOnAgain)
{
    Start();
    OpenSession();
    ASSERT_TRUE(WriteBlock(0x40000, CBytes(0x100, 0x00)));
    EXPECT_TRUE(WriteBlock(0x40000, CBytes(0x100, 0x00)));  // the same bytes again are fine
    // Going from 0x00 to 0x5A would need cleared bits set again, which flash memory does only by
    // an erase, and this session has already erased the sector.
    EXPECT_FALSE(WriteBlock(0x40000, CBytes(0x100, 0x5A)));
    ASSERT_EQ(Emulator().Violations().size(), 1u);
    EXPECT_NE(Emulator().Violations()[0].find("Write Block"), std::string::npos);

    // A new session lets the next write erase the sector again. It does not empty the violation
    // list, so the count at the end stays at the 1 from before.
    OpenSession();
    EXPECT_TRUE(WriteBlock(0x40000, CBytes(0x100, 0x5A)));
    EXPECT_EQ(Emulator().Flash().Read(0x40000, 0x100), CBytes(0x100, 0x5A));
    EXPECT_EQ(Emulator().Violations().size(), 1u);
}

TEST_F(CEmulatorTest, RefusesPacketsOutOfSequenceOrPastTheBlockAndTakesTheRightOneAfterwards)
{
    const CBytes data = Pattern(100, 1);
    // Ten bytes are counted as "000A"; replacing the last digit makes it "0009". The checksum is
    // not rebuilt, yet the expected answer is a Count Error and not the 0x02 given for a bad
    // checksum.
    CBytes countTooSmall = Download(std::span(data).first(10), 0);
    countTooSmall[10] = '9';  // count field "0009" for 10 bytes of data
    struct SCase {
        const char* pszName;
        CBytes packet;
        std::string strReply;
    };
    // With a block of 100 bytes, 101 bytes are a Length Error. The packet of 2451 bytes is too
    // long for the block as well but must give Count Error, so the limit of 2450 is tested before
    // the room left in the block.
    const std::vector<SCase> aCases{
        {"offset skips ahead", Download(std::span(data).subspan(10, 10), 10), "Offset Error"},
        {"packet passes the block", Download(Pattern(101, 1), 0), "Length Error"},
        {"empty packet", Download({}, 0), "Count Error"},
        {"count over 2450", Download(Pattern(2451, 1), 0), "Count Error"},
        {"count does not match the data", countTooSmall, "Count Error"},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Start();
        OpenSession();
        ASSERT_EQ(Result(BuildSelectBlock(0x60000, 100)), 0x01);
        const std::vector<CBytes> aReplies = Request(c.packet);
        ASSERT_EQ(aReplies.size(), 1u);
        EXPECT_EQ(aReplies[0][7], 0x00);
        EXPECT_EQ(ResultText(aReplies[0]), c.strReply);
        EXPECT_EQ(Emulator().Violations().size(), 1u);
        // A refused packet must not move the expected offset: all 100 bytes sent from offset 0 are
        // still taken.
        EXPECT_EQ(Result(Download(data, 0)), 0x01);
    }
}

TEST_F(CEmulatorTest, RefusesARepeatedPacketAfterItWasTaken)
{
    Start();
    OpenSession();
    const CBytes data = Pattern(40, 2);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 40)), 0x01);
    ASSERT_EQ(Result(Download(std::span(data).first(20), 0)), 0x01);
    // After the first 20 bytes the module expects offset 20, so offset 0 is refused. The refusal
    // loses nothing: bytes 20 to 39 follow and fill the block of 40.
    EXPECT_EQ(Result(Download(std::span(data).first(20), 0)), 0x00);
    EXPECT_EQ(Result(Download(std::span(data).subspan(20), 20)), 0x01);
    EXPECT_EQ(Result(BuildWriteBlock()), 0x01);
    EXPECT_EQ(Emulator().Violations().size(), 1u);
}

TEST_F(CEmulatorTest, AnswersABadDownloadChecksumWith02AndTakesTheResend)
{
    Start();
    OpenSession();
    const CBytes data = Pattern(30, 4);
    ASSERT_EQ(Result(BuildSelectBlock(0x60000, 30)), 0x01);
    CBytes corrupted = Download(data, 0);
    // Flips the lowest bit of the last byte before the closing F7, which keeps it a valid 7-bit
    // data byte.
    corrupted[corrupted.size() - 2] ^= 0x01;
    const std::vector<CBytes> aReplies = Request(corrupted);
    ASSERT_EQ(aReplies.size(), 1u);
    // Code 0x02 stands apart from the refusal code 0x00: the packet may be sent again at the same
    // offset, and the event is counted as a checksum error, not as a violation.
    EXPECT_EQ(aReplies[0], BuildResultReply(0x03, 0x00, 0x02));
    EXPECT_EQ(Result(Download(data, 0)), 0x01);
    EXPECT_EQ(Result(BuildWriteBlock()), 0x01);
    EXPECT_EQ(Emulator().ChecksumErrorCount(), 1u);
    EXPECT_TRUE(Emulator().Violations().empty());
    EXPECT_EQ(Emulator().Flash().Read(0x60000, 30), data);
}

TEST_F(CEmulatorTest, RefusesRequestsOutOfOrderOrOutOfRange)
{
    struct SCase {
        const char* pszName;
        std::vector<CBytes> aBefore;  // each answered 01
        CBytes request;
        std::string strReply;
    };
    const CBytes on = BuildUpdateModeOn(kKeyword);
    const CBytes device = BuildSelectDevice(0);
    // Eight bytes are half of the 16-byte blocks below but the whole of the 8-byte one that is
    // written, so one packet serves both the unfinished and the finished cases.
    const CBytes half = Download(Pattern(8, 0), 0);
    CBytes shortSelect = BuildSelectBlock(0, 8);
    shortSelect.erase(shortSelect.begin() + 8);
    CBytes badDigit = BuildSelectBlock(0, 8);
    badDigit[20] = 'G';
    // The memory ends before 0x800000: a block of 0x11 bytes at 0x7FFFF0 would end at 0x800001,
    // one byte too far. It starts inside, so it is a Length Error, while a start at 0x800000 is an
    // Address Error.
    const std::vector<SCase> aCases{
        {"wrong keyword", {}, BuildUpdateModeOn("#3562 QED-BQ"), "Keyword Error"},
        {"select device before update mode", {}, device, "Mode Error"},
        {"unknown device", {on}, BuildSelectDevice(1), "Device Error"},
        {"select block without a device", {on}, BuildSelectBlock(0, 16), "Device Error"},
        {"block past the memory", {on, device}, BuildSelectBlock(0x7FFFF0, 0x11), "Length Error"},
        {"block outside the memory", {on, device}, BuildSelectBlock(0x800000, 1), "Address Error"},
        {"empty block", {on, device}, BuildSelectBlock(0x1000, 0), "Length Error"},
        {"download without a block", {on, device}, half, "Block Not Selected"},
        {"write before all bytes arrived", {on, device, BuildSelectBlock(0, 16), half}, BuildWriteBlock(), "Length Error"},
        {"new block before writing", {on, device, BuildSelectBlock(0, 16), half}, BuildSelectBlock(0, 8), "Block Not Written"},
        {"second write of one block", {on, device, BuildSelectBlock(0, 8), half, BuildWriteBlock()}, BuildWriteBlock(),
         "Block Not Selected"},
        {"check sum before anything was written", {on}, BuildCheckSum(0, 8, 0), "Address Error"},
        {"select block after update mode off", {on, device, BuildUpdateModeOff()}, BuildSelectBlock(0, 8), "Mode Error"},
        {"select block one byte short", {on, device}, shortSelect, "Length Error"},
        {"select block with a bad digit", {on, device}, badDigit, "Format Error"},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Start();
        // The preparation must succeed, else the refusal could come from an earlier step. It adds
        // no violation, so the single one counted below belongs to the tested request.
        for (const CBytes& before : c.aBefore)
            ASSERT_EQ(Result(before), 0x01);
        const std::vector<CBytes> aReplies = Request(c.request);
        ASSERT_EQ(aReplies.size(), 1u);
        EXPECT_EQ(aReplies[0][7], 0x00);
        EXPECT_EQ(ResultText(aReplies[0]), c.strReply);
        EXPECT_EQ(Emulator().Violations().size(), 1u);
    }
}

TEST_F(CEmulatorTest, UnanswerableRequestsAreCountedWithoutAReply)
{
    CBytes shortModelName = BuildModelNameRequest();
    shortModelName.erase(shortModelName.begin() + 6);
    // The address ends in A to give the next line a letter to change. 0202000a has the same value,
    // so the message differs only in the case of one digit.
    CBytes lowerCaseHex = BuildUploadRequest(0x10, 0x0202000A);
    lowerCaseHex[18] = 'a';
    const std::vector<CBytes> aCases{
        {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},  // another device's message
        {0xF0, 0x43, 0x50, 0x03, 0x00, 0x07, 0x00, 0xF7},        // unknown operation
        {0x43, 0x50, 0x03, 0x00, 0x00, 0x02, 0xF7},              // no F0
        shortModelName,
        BuildUploadRequest(0x10, 0x01FFFFF0),  // below the read base
        BuildUploadRequest(0x20, 0x027FFFF0),  // past the end of the memory
        lowerCaseHex,
    };
    Start();
    // Update mode is on, so the silence below comes from the messages themselves.
    ASSERT_EQ(Result(BuildUpdateModeOn(kKeyword)), 0x01);
    for (const CBytes& message : aCases)
        EXPECT_TRUE(Request(message).empty());
    EXPECT_EQ(Emulator().Violations().size(), aCases.size());
}

TEST_F(CEmulatorTest, SendsAMemoryDumpOnDemand)
{
    Start();
    // 0x80 and 0xFF cannot stand as they are between F0 and F7, where data bytes have 7 bits, so
    // the round trip also covers the encoding of bytes with the top bit set.
    const CBytes data{0x00, 0x7F, 0x80, 0xFF};
    Emulator().SendMemoryDump(0x020BFFE6, 0x020BFFF7, data);
    // The dump goes out without a request, so it is read from the link's list of sent messages and
    // not through Request.
    ASSERT_EQ(m_link.m_aSent.size(), 1u);
    const std::optional<SMemoryDump> dump = ParseMemoryDump(m_link.m_aSent[0].message);
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->nFirst, 0x020BFFE6u);
    EXPECT_EQ(dump->nSecond, 0x020BFFF7u);
    EXPECT_EQ(dump->data, data);
}

}  // namespace
