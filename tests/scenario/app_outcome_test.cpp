// How an update ended stays in view until the next one starts, whatever the
// search does meanwhile: restarts, other interfaces, the module coming back.

#include "app_rig.h"

#include <gtest/gtest.h>

TEST(AppOutcome, AFailureStaysOnLineTwoUntilTheNextUpdateStarts)
{
    struct SCase {
        const char* szName;
        SFaultPlan faults;
        bool bUnplug;  // pulled out mid-update and plugged in again
        const char* szLine;
    };
    const SCase cases[] = {
        {"no answer to a Download", {.aNoReply = {{.eKind = ERequestKind::Download, .nNth = 30}}}, false,
         "Update failed: no answer from the module"},
        {"refused Write Block", {.aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 2, .strText = "Flash Busy"}}},
         false, "Update failed: Flash Busy"},
        {"unplugged", {}, true, "Update failed: the MIDI connection was interrupted"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CAppRig rig;
        CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {}, c.faults);
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.RunUntilReady());
        // Posted by hand instead of through PressUpdateAndRun, which would return only after the
        // run had ended, too late to unplug the port in the middle of it.
        rig.loop.Post(Cmd::UpdateButton);
        rig.loop.RunPending();
        if (c.bUnplug) {
            // Waits for the bar to reach 49000, so that the port goes while the update is well
            // under way.
            ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.nBarPos >= 20 * 2450; }, 30s));
            rig.Port(CAppRig::kModulePort).Unplug();
            rig.loop.RunFor(5s);
            // The same emulator comes back behind a new port, with whatever the interrupted run
            // has left in its memory.
            rig.Replug(module);
        }
        ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_bBusy == 0; }, 5min));
        EXPECT_EQ(rig.form.astrLines[1], c.szLine);

        // Another interface with a pair of its own comes and goes; the module is found again.
        rig.loop.RunFor(5s);
        CVirtualPort& keyboard = rig.backend.Plug("Keyboard");
        rig.loop.RunFor(10s);
        keyboard.Unplug();
        ASSERT_TRUE(rig.RunUntilReady(20s));
        rig.loop.RunFor(60s);
        EXPECT_EQ(rig.form.astrLines[1], c.szLine) << "a minute later";
        EXPECT_TRUE(rig.form.bUpdate);

        // The next update clears it as it starts, and completes.
        rig.loop.Post(Cmd::UpdateButton);
        // Runs only what is pending, so the empty line below is seen as the press itself leaves
        // it, before the run shows a text of its own.
        rig.loop.RunPending();
        EXPECT_EQ(rig.form.astrLines[1], "");
        ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_bBusy == 0; }, 30min));
        EXPECT_EQ(rig.form.astrLines[1], "Completed.");
    }
}

TEST(AppOutcome, CompletedIsClearedWhenTheNextUpdateStarts)
{
    CAppRig rig;
    rig.PlugModule();
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    ASSERT_TRUE(rig.PressUpdateAndRun());
    // Half a minute of idle polling must not wipe the result.
    rig.loop.RunFor(30s);
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");

    rig.loop.Post(Cmd::UpdateButton);
    rig.loop.RunPending();
    EXPECT_EQ(rig.View().m_bBusy, 1);
    EXPECT_EQ(rig.form.astrLines[1], "");
    // The test ends with this update still running; the rig's destructor stops the application.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[1] == "Updating ..."; }, 10s));
}

TEST(AppOutcome, AModuleThatDoesNotConfirmLeavingUpdateModeHoldsTheImagesAndTheUserIsToldWhatToDo)
{
    struct SCase {
        const char* szName;
        SFaultPlan faults;
    };
    // The second Update Mode Off: the check pass sent the first.
    const SCase cases[] = {
        {"not answered", {.aNoReply = {{.eKind = ERequestKind::UpdateModeOff, .nNth = 2}}}},
        {"refused", {.aFailReply = {{.eKind = ERequestKind::UpdateModeOff, .nNth = 2, .strText = "Mode Error"}}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CAppRig rig;
        CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {}, c.faults);
        // Worked out before the start, from a copy of the memory the update is about to change.
        const CBytes expected = CAppRig::Updated(CAppRig::MemoryOf(module));
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.RunUntilReady());
        ASSERT_TRUE(rig.PressUpdateAndRun());
        rig.loop.RunFor(30s);

        EXPECT_EQ(rig.form.astrLines[1], "Completed.");
        EXPECT_EQ(rig.form.astrLines[2],
                  "The ZVK700 did not confirm leaving update mode: switch it off and on to start the new firmware.");
        EXPECT_FALSE(rig.form.Showed(1, "Update failed: no answer from the module"));
        EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::Completed);
        // The missing confirmation is recorded beside the outcome, so Completed and this flag hold
        // at the same time.
        EXPECT_TRUE(rig.Doc().LastRun().bModeOffUnconfirmed);
        EXPECT_TRUE(module.Flash().DiffRanges(expected).empty());
        EXPECT_TRUE(rig.form.bClose);
    }
}
