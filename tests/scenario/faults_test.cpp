/*
 * Plays short installation scripts against an emulated module that goes wrong at a chosen request,
 * and checks how the run ends. The fault plan given to the rig names the request by kind and
 * occurrence, counted from 1, and RunInstallationScript then drives the loop until the run is
 * over. A run ends in one of three ways: completed with an empty status, halted with a text in
 * m_strStatus, or timed out with m_bTimedOut set and no text. ExpectEnded checks the state these
 * endings share, and request counts show how far the script got.
 */
#include "updater_rig.h"

#include <gtest/gtest.h>

namespace {

// The smallest complete update: one segment of 0x4000 bytes from the start of slot 2's image. It
// takes seven downloads, six of 2450 bytes and one of 1684, and the counts in the tests below
// build on that seven.
const std::string kOneSegment =
    "KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\nOPEN_DATA_FILE,2,x_prg.ux\r\n"
    "SET_UPDATE_DEVICE,0,\"Main\"\r\nUPDATE_BLOCK,00020000,00004000,2,0\r\nSET_UPDATE_MODE_OFF\r\n";

// How a run ended, as the form and the frame see it.
void ExpectEnded(const CUpdaterRig& rig, const std::string& strStatus, int bTimedOut)
{
    // Exactly one end notice and one progress reset are expected however the run ended, so a path
    // that reports twice fails here as well as one that stays silent.
    EXPECT_EQ(rig.form.Count(Cmd::UpdateEnded), 1);
    EXPECT_EQ(rig.form.Count(Cmd::ClearProgress), 1);
    // An empty status does not mean success by itself: a timeout leaves it empty too, and only
    // bTimedOut tells the two apart.
    EXPECT_EQ(rig.doc.m_strStatus, strStatus);
    EXPECT_EQ(rig.doc.m_bTimedOut, bTimedOut);
    EXPECT_EQ(rig.doc.m_bInstalling, 0);
    EXPECT_EQ(rig.doc.m_nState, 18);
    EXPECT_FALSE(rig.loop.IsTimerRunning(1));
}

}  // namespace

TEST(Faults, ADownloadAnsweredWithResendThreeTimesIsSentAgainAndAccepted)
{
    CUpdaterRig rig({.faults = {.nResendFrom = 3, .nResendTimes = 3}});
    ASSERT_TRUE(rig.RunInstallationScript(kOneSegment));
    ExpectEnded(rig, "", 0);
    // The third packet goes out four times, at indexes 2 to 5 of the trace. The first three are
    // answered with a resend request and the fourth is accepted, so three sends come on top of the
    // usual seven.
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Download), 7u + 3u);
    const auto downloads = rig.trace.Sent(0x03, 0x00);
    EXPECT_EQ(downloads[2].message, downloads[5].message) << "the same packet, unchanged";
    const auto image = CUpdaterRig::Image(170).first(0x4000);
    EXPECT_EQ(rig.module.Flash().Read(0x20000, 0x4000), CBytes(image.begin(), image.end()));
    EXPECT_TRUE(rig.module.Violations().empty());
}

TEST(Faults, AFourthResendRequestHaltsTheRunWithRetryOver)
{
    CUpdaterRig rig({.faults = {.nResendFrom = 3, .nResendTimes = 4}});
    ASSERT_TRUE(rig.RunInstallationScript(kOneSegment));
    ExpectEnded(rig, "Retry 3Time Over", 0);
    // Two good packets, then the third sent once and repeated three times. The fourth resend
    // request ends the run instead of causing a fifth send, so Write Block is never reached.
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Download), 2u + 4u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::WriteBlock), 0u);
}

TEST(Faults, ADownloadChecksumErrorTextAsksForTheSamePacketAgain)
{
    // This text is handled like a resend request: the second packet is sent once more, giving 7 +
    // 1 downloads. Other texts in reply to a download, such as "Flash Busy" in the next test, halt
    // the run.
    CUpdaterRig rig({.faults = {.aFailReply = {{.eKind = ERequestKind::Download, .nNth = 2,
                                                .strText = "Check Sum Error"}}}});
    ASSERT_TRUE(rig.RunInstallationScript(kOneSegment));
    ExpectEnded(rig, "", 0);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Download), 8u);
}

TEST(Faults, AFailureTextFromTheModuleHaltsTheRunAndIsKept)
{
    struct SCase {
        ERequestKind eKind;
        const char* szText;
    };
    const SCase cases[] = {
        {ERequestKind::SelectBlock, "Block Error"},
        {ERequestKind::Download, "Flash Busy"},
        {ERequestKind::WriteBlock, "Write Error"},
        {ERequestKind::CheckSum, "Sum Error"},
        {ERequestKind::SelectDevice, "Device Error"},
    };
    for (const SCase& c : cases) {
        CUpdaterRig rig({.faults = {.aFailReply = {{.eKind = c.eKind, .nNth = 1, .strText = c.szText}}}});
        ASSERT_TRUE(rig.RunInstallationScript(kOneSegment)) << c.szText;
        ExpectEnded(rig, c.szText, 0);
        EXPECT_EQ(rig.module.RequestCount(ERequestKind::UpdateModeOff), 0u) << c.szText << ": the script stops";
    }
}

TEST(Faults, AnUnansweredRequestTimesOutAfterItsTicks)
{
    // The trace is searched by group and operation bytes while the fault plan goes by kind, so
    // each row must name the same request in both ways.
    struct SCase {
        ERequestKind eKind;
        std::uint8_t nGroup, nOperation;
        std::chrono::milliseconds wait;
    };
    // The waits are whole ticks of 500 ms: 10 ticks make 5000 ms, and the 127 ticks allowed for
    // Write Block make 63500 ms.
    const SCase cases[] = {
        {ERequestKind::UpdateModeOn, 0x00, 0x00, 5000ms},
        {ERequestKind::SelectDevice, 0x01, 0x01, 5000ms},
        {ERequestKind::SelectBlock, 0x01, 0x02, 5000ms},
        {ERequestKind::Download, 0x03, 0x00, 5000ms},
        {ERequestKind::CheckSum, 0x04, 0x02, 5000ms},
        {ERequestKind::WriteBlock, 0x04, 0x01, 63500ms},
    };
    for (const SCase& c : cases) {
        CUpdaterRig rig({.faults = {.aNoReply = {{.eKind = c.eKind, .nNth = 1}}}});
        ASSERT_TRUE(rig.RunInstallationScript(kOneSegment)) << int(c.eKind);
        ExpectEnded(rig, "", 1);
        const auto sent = rig.trace.Sent(c.nGroup, c.nOperation);
        ASSERT_EQ(sent.size(), 1u);
        // The request reaches the module 2 ms after it left.
        EXPECT_EQ(rig.loop.Now() - sent[0].at + 2ms, c.wait) << int(c.eKind);
    }
}

TEST(Faults, ASlowWriteBlockWithinItsWaitIsFine)
{
    // 60000 ms stays 3500 ms inside the Write Block wait of 63500 ms.
    CUpdaterRig rig({.faults = {.nWriteBlockDelayMs = 60000}});
    ASSERT_TRUE(rig.RunInstallationScript(kOneSegment));
    ExpectEnded(rig, "", 0);
}

TEST(Faults, TheModelNameUnansweredDuringInstallationTimesOutAfterElevenRequests)
{
    // The probe's request is answered, none of the installation's.
    SFaultPlan faults;
    // Occurrence 1 belongs to the check pass. Occurrences 2 to 12 are the installation's first
    // request and its repeats on ten ticks, so leaving out any of them would let the run go on.
    for (unsigned n = 2; n <= 12; ++n)
        faults.aNoReply.push_back({.eKind = ERequestKind::ModelName, .nNth = n});
    CUpdaterRig rig({.faults = faults});
    rig.RunCheckPass();
    ASSERT_TRUE(rig.RunInstallation());
    ExpectEnded(rig, "", 1);
    rig.loop.RunFor(1s);  // the last request is still on its way
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::ModelName), 12u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Identity), 0u) << "no identity fallback during installation";
}

// A fill read whose reply lost bytes on the way (cut short, or its checksum
// no longer fits): the run ends at once and says so, and nothing is written.
TEST(Faults, AnIncompleteFillReadEndsTheRunBeforeAnythingIsWritten)
{
    // The two plans spoil the same first upload in different ways, one in its content and one in
    // its length, and both must lead to the same end.
    const SFaultPlan plans[] = {
        {.nCorruptUpload = 1},
        {.aSpoiltReply = {{.eKind = ERequestKind::Upload, .nNth = 1, .eFault = EReplyFault::OneByteShort}}},
    };
    for (const SFaultPlan& plan : plans) {
        CUpdaterRig rig({.faults = plan});
        // The area runs from 0x21000 up to 0x25000, so neither end is a multiple of 0x4000. This
        // run reads from the module before it selects any block.
        ASSERT_TRUE(rig.RunInstallationScript(
            "KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\nOPEN_DATA_FILE,2,x_prg.ux\r\n"
            "SET_UPDATE_DEVICE,0,\"Main\"\r\nUPDATE_DEVICE,00021000,00004000,2,0\r\n"));
        ExpectEnded(rig, "a reply arrived incomplete", 0);
        EXPECT_EQ(rig.doc.LastRun().eEnd, ERunEnd::Halted);
        EXPECT_EQ(rig.module.RequestCount(ERequestKind::Upload), 1u) << "the run ends at the first bad chunk";
        EXPECT_EQ(rig.module.RequestCount(ERequestKind::CheckSum), 0u);
        EXPECT_EQ(rig.module.RequestCount(ERequestKind::SelectBlock), 0u) << "nothing is written without the fills";
    }
}

TEST(Faults, UnpluggingTheModuleDuringTheTransferEndsTheRunByTimeout)
{
    // The fourth download gets no reply once the module is gone, so the run ends when that
    // request's wait expires, with no status text.
    CUpdaterRig rig({.faults = {.unplugOn = SRequestRef{.eKind = ERequestKind::Download, .nNth = 4}}});
    ASSERT_TRUE(rig.RunInstallationScript(kOneSegment));
    ExpectEnded(rig, "", 1);
}

TEST(Faults, TheUpdateModeRequestIsSentAgainWhenThePortsAreReopened)
{
    CUpdaterRig rig({.faults = {.aNoReply = {{.eKind = ERequestKind::UpdateModeOn, .nNth = 1}}}});
    // The run is started step by step because RunInstallationScript would return only at its end,
    // and this test has to act in the middle of a wait.
    rig.doc.Midi().SetInPort(0);
    rig.doc.Midi().SetOutPort(0);
    rig.doc.BeginRun(ERunKind::Installation);
    rig.doc.m_bInstalling = 1;
    rig.doc.m_strScript = kOneSegment;
    rig.doc.m_nScriptSize = static_cast<std::uint32_t>(kOneSegment.size());
    rig.doc.BeginScript();
    // Three seconds lie inside the 5000 ms wait for update mode on, so the engine is still waiting
    // in state 2 when the ports are reopened.
    rig.loop.RunFor(3s);
    ASSERT_EQ(rig.doc.m_nState, 2);

    rig.doc.Midi().SetSuspend(true);
    rig.loop.Post(Cmd::ReopenPorts);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.Count(Cmd::UpdateEnded) > 0; }, 30min));
    ExpectEnded(rig, "", 0);
    // Only the first request was planned to go unanswered. The second, sent after the reopening,
    // gets its reply and the script runs to its end.
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::UpdateModeOn), 2u);
    EXPECT_EQ(rig.doc.m_strInPortName, "ZVK700 MIDI 1");
    EXPECT_EQ(rig.doc.m_nLinkState, 0);
}

TEST(Faults, ASlotWithAnImageButNoNameShowsTheErrorBoxAndEndsTheRun)
{
    CUpdaterRig rig;
    DataFile& file = rig.doc.m_files[7];
    // Data and size are filled in but the name is left empty. A slot with no image at all is
    // skipped instead, as the installation tests show for this same slot 7.
    file.pData = CUpdaterRig::Image(170).data();
    file.nSize = 0x1000;
    ASSERT_TRUE(rig.RunInstallationScript("UPDATE_DEVICE,00020000,00004000,7,0\r\nSET_UPDATE_MODE_ON\r\n"));
    const std::string strBox = " Error!!\n\r Pleas Close This Application.   ";
    EXPECT_EQ(rig.loop.Warnings(), std::vector<std::string>{strBox});
    ExpectEnded(rig, strBox, 0);
    // The run ends at the first script line, so the SET_UPDATE_MODE_ON after it sends nothing
    // either.
    EXPECT_TRUE(rig.trace.Sent().empty());
}
