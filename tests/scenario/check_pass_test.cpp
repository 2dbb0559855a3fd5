/*
 * Runs the updater's check pass, which reads version stamps from an emulated module, and checks
 * what it leaves behind. Each test builds a rig whose loop carries simulated time, lets the pass
 * run, then compares four views of it: the engine's fields in rig.doc, the messages counted by
 * rig.form, the requests logged in rig.trace and the emulator's own counters. State 18 is where
 * the engine rests once a pass is over, whether it succeeded, timed out or stopped early. A pass
 * that fails after the model name was answered ends without UpdateEnded and without the timeout
 * flag.
 */
#include "updater_rig.h"

#include <gtest/gtest.h>

TEST(CheckPass, ReadsBothStampsOfAModuleAtVersion120AndWritesNothing)
{
    CUpdaterRig rig;
    rig.RunCheckPass();

    EXPECT_EQ(rig.doc.m_nLinkState, 2);
    EXPECT_EQ(rig.doc.m_strDeviceModel, "ZVK-SB");
    EXPECT_EQ(rig.doc.m_strModelDisplay, "ZVK700");
    EXPECT_EQ(rig.form.Count(Cmd::ModelNameReceived), 1);

    // Update mode on, the two stamps in script order, update mode off.
    const auto uploads = rig.trace.Sent(0x03, 0x01);
    ASSERT_EQ(uploads.size(), 2u);
    // The voice stamp comes first. Its image is written at 0x3A0000 and is 0xC0000 bytes long, so
    // the stamp 26 bytes before the end lies at 0x45FFE6. The program image at 0x20000 with
    // 0xA0000 bytes gives 0x0BFFE6 in the same way. The requests carry 0x02 in the top byte of
    // both addresses, and 0x12 asks for 18 bytes.
    EXPECT_EQ(uploads[0].message, BuildUploadRequest(0x12, 0x0245FFE6));
    EXPECT_EQ(uploads[1].message, BuildUploadRequest(0x12, 0x020BFFE6));
    EXPECT_EQ(rig.trace.Sent(0x00, 0x00).size(), 1u);
    EXPECT_EQ(rig.trace.Sent(0x00, 0x01).size(), 1u);
    EXPECT_FALSE(rig.module.IsUpdateModeOn());

    // The module's version text reaches the engine and the form is told twice.
    EXPECT_EQ(rig.doc.m_strDeviceVersion.size(), 18u);
    EXPECT_EQ(rig.doc.m_strDeviceVersion.substr(0, 3), "120");
    EXPECT_EQ(rig.form.Count(Cmd::VersionsRead), 2);
    EXPECT_EQ(rig.doc.m_files[2].strVersion, "1.30");
    EXPECT_EQ(rig.doc.m_bAreaCurrent[2], 0);
    EXPECT_EQ(rig.doc.m_bAreaCurrent[5], 0);

    EXPECT_EQ(rig.module.RequestCount(ERequestKind::SelectBlock), 0u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::WriteBlock), 0u);
    EXPECT_TRUE(rig.module.Flash().Log().empty()) << "the check pass writes nothing";
    EXPECT_TRUE(rig.module.Violations().empty());
    EXPECT_EQ(rig.doc.m_nState, 18);
    EXPECT_EQ(rig.doc.m_bTimedOut, 0);
    EXPECT_EQ(rig.form.Count(Cmd::UpdateEnded), 0) << "a check pass is no update";
}

TEST(CheckPass, AModuleWhoseStampsEqualTheImagesIsCurrent)
{
    // A stamp is the 18 characters that start 26 bytes before the end of an image, so 8 bytes
    // follow it. The first three are the version and the other 15 the build, which is how the
    // emulator wants them split.
    const auto stamp = [](int nId) {
        const auto image = CUpdaterRig::Image(nId);
        return std::string(reinterpret_cast<const char*>(image.data()) + image.size() - 26, 18);
    };
    CUpdaterRig rig({.module = {.aStamps = {
                                    {.nAddress = kProgramStampAddress,
                                     .strVersion = stamp(170).substr(0, 3),
                                     .strBuild = stamp(170).substr(3)},
                                    {.nAddress = kVoiceStampAddress,
                                     .strVersion = stamp(175).substr(0, 3),
                                     .strBuild = stamp(175).substr(3)},
                                }}});
    rig.RunCheckPass();
    EXPECT_EQ(rig.doc.m_strDeviceVersion.substr(0, 3), "130");
    EXPECT_EQ(rig.doc.m_bAreaCurrent[2], 1);
    EXPECT_EQ(rig.doc.m_bAreaCurrent[5], 1);
}

TEST(CheckPass, ANormalModeModuleIsToldOnceItsModelNameWentUnansweredForTheWholeWait)
{
    CUpdaterRig rig({.module = {.eMode = EModuleMode::Normal}});
    // Stops after the probe instead of calling RunCheckPass, because the moment the first model
    // request goes out is needed for the timing below.
    rig.ConnectAndProbe();
    rig.loop.RunPending();
    const auto asked = rig.loop.Now();
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.Count(Cmd::NormalModeModule) == 1; }, 10s));
    EXPECT_EQ(rig.loop.Now() - asked, 5000ms) << "ten ticks of 500 ms";
    // A further minute shows that the notice stays single and that no more requests go out after
    // the wait has ended.
    rig.loop.RunFor(60s);

    // The identity request goes once, with the first repeated model request.
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::ModelName), 11u);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Identity), 1u);
    const auto modelRequests = rig.trace.Sent(0x00, 0x02);
    // One request at the start and one on each of the ten ticks, at 0, 500, up to 5000 ms, make
    // eleven. The last leaves on the tick that ends the wait.
    ASSERT_EQ(modelRequests.size(), 11u);
    EXPECT_EQ(modelRequests.back().at - modelRequests.front().at, 5000ms);
    EXPECT_EQ(modelRequests[1].at - modelRequests.front().at, 500ms);

    EXPECT_EQ(rig.doc.m_bTimedOut, 1);
    EXPECT_EQ(rig.doc.m_strIdentModel, "ZVK-SB");
    EXPECT_EQ(rig.form.Count(Cmd::NormalModeModule), 1);
    EXPECT_EQ(rig.form.Count(Cmd::UpdateEnded), 1);
    EXPECT_EQ(rig.doc.m_nLinkState, 1);
    EXPECT_EQ(rig.doc.m_nState, 18);
}

TEST(CheckPass, AnUnansweredStampReadEndsTheCheckPassQuietly)
{
    CUpdaterRig rig({.faults = {.aNoReply = {{.eKind = ERequestKind::Upload, .nNth = 1}}}});
    rig.RunCheckPass();
    // One upload means the pass gave up at the first stamp and never asked for the second.
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Upload), 1u);
    EXPECT_EQ(rig.form.Count(Cmd::VersionsRead), 0);
    EXPECT_EQ(rig.form.Count(Cmd::UpdateEnded), 0) << "the check pass ends without notice";
    EXPECT_EQ(rig.doc.m_bTimedOut, 0);
    EXPECT_EQ(rig.doc.m_nState, 18);
}

TEST(CheckPass, AnUnansweredUpdateModeOnStopsTheCheckPassQuietlyAfterThreeSeconds)
{
    CUpdaterRig rig({.faults = {.aNoReply = {{.eKind = ERequestKind::UpdateModeOn, .nNth = 1}}}});
    rig.ConnectAndProbe();
    // State 17 is the check pass waiting for the answer to update mode on. Its 3000 ms is shorter
    // than the 5000 ms an installation allows the same request.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.doc.m_nState == 17; }, 10s));
    const auto armed = rig.loop.Now();
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.doc.m_nState == 18; }, 10s));
    EXPECT_EQ(rig.loop.Now() - armed, 3000ms);
    rig.loop.RunFor(10s);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::Upload), 0u);
    EXPECT_EQ(rig.doc.m_bTimedOut, 0);
    EXPECT_EQ(rig.form.Count(Cmd::UpdateEnded), 0);
}

TEST(CheckPass, AStampReadForASlotWithoutImageStopsTheCheckPassAndItsWait)
{
    CUpdaterRig rig;
    // Ports, link state and script are set by hand, without ConnectAndProbe, so that the script
    // can leave out OPEN_DATA_FILE and slot 2 holds no image when AREA_CHECK reads its stamp.
    rig.doc.Midi().SetInPort(0);
    rig.doc.Midi().SetOutPort(0);
    rig.doc.m_nLinkState = 2;
    rig.doc.BeginRun(ERunKind::CheckPass);
    rig.doc.m_strScript = "KEYWORD,\"#3562 QED-BP\"\r\nSET_UPDATE_MODE_ON\r\nAREA_CHECK,2,0009FFE6,020BFFE6,12\r\n"
                          "SET_UPDATE_MODE_OFF\r\n";
    // The engine keeps the script's length apart from its text, so both must be set before
    // BeginScript.
    rig.doc.m_nScriptSize = static_cast<std::uint32_t>(rig.doc.m_strScript.size());
    rig.doc.BeginScript();
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.module.RequestCount(ERequestKind::Upload) == 1; }, 10s));
    // Long enough for the reply to arrive and be handled, far shorter than any wait, so state 18
    // here comes from the reply and not from a timeout.
    rig.loop.RunFor(100ms);
    EXPECT_EQ(rig.doc.m_nState, 18) << "no wait is left armed without its timer";
    EXPECT_FALSE(rig.loop.IsTimerRunning(1));
    rig.loop.RunFor(60s);
    EXPECT_EQ(rig.form.Count(Cmd::VersionsRead), 0);
    EXPECT_EQ(rig.module.RequestCount(ERequestKind::UpdateModeOff), 1u)
        << "the check pass stops at the read, and leaves update mode as it stops";
}
