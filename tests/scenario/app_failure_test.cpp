/*
 * Runs whole updates against an emulated module that misbehaves at one chosen request, then checks
 * the form's lines and the record of the run. The reply faults pick a request by kind and
 * occurrence, and the counting goes on over later updates of the same rig. A test therefore aims a
 * fault at a certain run by its number. Each test starts the rig and waits until Update is offered
 * before it presses the button.
 */
#include "app_rig.h"

#include <gtest/gtest.h>

TEST(AppFailure, AnUpdateThatFailsSaysWhyAndTheNextUpdateCompletes)
{
    struct SCase {
        const char* szName;
        SFaultPlan faults;
        const char* szLine;
    };
    // An empty text from the module still has to give a readable line: "Write Error" is put behind
    // the prefix as it is, while "" becomes "the module reported an error".
    const SCase cases[] = {
        {"timeout", {.aNoReply = {{.eKind = ERequestKind::SelectBlock, .nNth = 1}}},
         "Update failed: no answer from the module"},
        {"failure text", {.aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 1, .strText = "Write Error"}}},
         "Update failed: Write Error"},
        {"empty failure text", {.aFailReply = {{.eKind = ERequestKind::CheckSum, .nNth = 1, .strText = ""}}},
         "Update failed: the module reported an error"},
        {"resends used up", {.nResendFrom = 2, .nResendTimes = 4}, "Update failed: Retry 3Time Over"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CAppRig rig;
        CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {}, c.faults);
        // A copy taken before any update, because both runs below write to the module's memory.
        const CBytes initial = CAppRig::MemoryOf(module);
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.RunUntilReady());

        ASSERT_TRUE(rig.PressUpdateAndRun(2min));
        EXPECT_EQ(rig.form.astrLines[0], "Ver 1.20 --> 1.30");
        EXPECT_EQ(rig.form.astrLines[1], c.szLine);
        EXPECT_TRUE(rig.form.bClose);
        EXPECT_TRUE(rig.form.bSystemClose);
        EXPECT_EQ(rig.form.nBarPos, 0);
        EXPECT_NE(rig.Doc().LastRun().eEnd, ERunEnd::Completed);

        // The module still qualifies: Update is offered again and completes.
        ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.bUpdate; }, 1s));
        ASSERT_TRUE(rig.PressUpdateAndRun());
        EXPECT_EQ(rig.form.astrLines[1], "Completed.");
        EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::Completed);
        // Updated lays the two images over the first copy, so an empty difference also shows that
        // nothing outside them changed, in the failed run or in this one.
        EXPECT_TRUE(module.Flash().DiffRanges(CAppRig::Updated(initial)).empty());
        EXPECT_TRUE(module.Violations().empty());
    }
}

TEST(AppFailure, EachRunRecordsItsOwnOutcome)
{
    // The first update is refused, the second goes unanswered, the third completes.
    CAppRig rig;
    // The first update gets its Select Block answered and stops at Write Block 1, so Select Block
    // 2 falls into the second update. The third meets neither fault.
    rig.PlugModule(CAppRig::kModulePort, {},
                   {.aNoReply = {{.eKind = ERequestKind::SelectBlock, .nNth = 2}},
                    .aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 1, .strText = "Write Error"}}});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());

    ASSERT_TRUE(rig.PressUpdateAndRun(2min));
    EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::Halted);
    EXPECT_EQ(rig.Doc().LastRun().strReason, "Write Error");

    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.bUpdate; }, 1s));
    ASSERT_TRUE(rig.PressUpdateAndRun(2min));
    EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::TimedOut);
    // A timeout brings no text from the module; "Write Error" here would be left over from the run
    // before.
    EXPECT_EQ(rig.Doc().LastRun().strReason, "");
    EXPECT_EQ(rig.form.astrLines[1], "Update failed: no answer from the module");

    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.bUpdate; }, 1s));
    ASSERT_TRUE(rig.PressUpdateAndRun());
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");
}

TEST(AppFailure, AReplyArrivingAfterItsWaitTimedOutIsDropped)
{
    // The installation's first version read (the third Upload) is answered 6 s late.
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule(
        CAppRig::kModulePort, {}, {.aLateReply = {{.eKind = ERequestKind::Upload, .nNth = 3, .nDelayMs = 6000}}});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    EXPECT_EQ(rig.FormCommands().Count(Cmd::VersionsRead), 2);

    ASSERT_TRUE(rig.PressUpdateAndRun(2min));
    EXPECT_EQ(rig.form.astrLines[1], "Update failed: no answer from the module");
    EXPECT_EQ(module.RequestCount(ERequestKind::Upload), 3u);
    const unsigned nModeOff = module.RequestCount(ERequestKind::UpdateModeOff);

    // Ten seconds outlast the 6 s delay, so the late reply has come in before the counts are
    // compared.
    rig.loop.RunFor(10s);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::VersionsRead), 2) << "the late reply is no check-pass data";
    EXPECT_EQ(module.RequestCount(ERequestKind::Upload), 3u);
    EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOff), nModeOff);
    EXPECT_EQ(rig.form.astrLines[1], "Update failed: no answer from the module");
}
