// The notes on line 3 that tell the person what to do: a program sending
// into the module's port and a port held by another program are named for as
// long as that lasts, whatever the lines above hold, and the log of a failed
// update stays named on line 2's tip.

#include "app_rig.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSender = "Close Midi Through: it is sending to the ZVK700.";
constexpr const char* kHeld = "ZVK700 MIDI 1 is in use by another program.";

// Runs an update whose second Write Block is refused: line 2 tells why and
// line 3 where the run's log is.
void FailAnUpdate(CAppRig& rig)
{
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    ASSERT_TRUE(rig.PressUpdateAndRun(2min));
    ASSERT_EQ(rig.form.astrLines[1], "Update failed: Flash Write Error");
    ASSERT_TRUE(rig.form.astrLines[2].starts_with("Log for support: "));
}

}  // namespace

TEST(AppNotes, AProgramSendingIntoThePortAfterAFailedUpdateIsNamedAndTheLogStaysOnTheFailureLine)
{
    CTempDirectory state;
    CAppRig rig;
    rig.runLog.folder = state.Path();
    rig.PlugModule(CAppRig::kModulePort, {},
                   {.aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 2, .strText = "Flash Write Error"}}});
    FailAnUpdate(rig);
    const std::string strLogNote = rig.form.astrLines[2];
    EXPECT_EQ(rig.form.astrTips[1], strLogNote);

    rig.Port(CAppRig::kModulePort).SetWriters({"Midi Through"});
    rig.loop.RunFor(3s);
    EXPECT_EQ(rig.form.astrLines[2], kSender);
    EXPECT_EQ(rig.form.astrLines[1], "Update failed: Flash Write Error");
    EXPECT_EQ(rig.form.astrTips[1], strLogNote) << "the log is still named";

    rig.Port(CAppRig::kModulePort).SetWriters({});
    rig.loop.RunFor(3s);
    EXPECT_EQ(rig.form.astrLines[2], strLogNote) << "the log's note comes back once the program is closed";
}

TEST(AppNotes, APortHeldAfterAFailedUpdateIsNamedForAsLongAsItIsHeldWhileTheSearchAsksOtherPairs)
{
    CTempDirectory state;
    CAppRig rig;
    rig.runLog.folder = state.Path();
    // A pair that never answers is listed first, as Midi Through is.
    rig.backend.Plug("Midi Through Port-0");
    CModuleEmulator& module =
        rig.PlugModule(CAppRig::kModulePort, {},
                       {.aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 2, .strText = "Flash Write Error"}}});
    FailAnUpdate(rig);

    // The interface is plugged out and in again, and another program takes its port.
    rig.Port(CAppRig::kModulePort).Unplug();
    rig.loop.RunFor(2s);
    rig.Replug(module);
    rig.Port(CAppRig::kModulePort).SetHeld(true);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[2] == kHeld; }, 5s));
    const auto named = rig.loop.Now();
    rig.loop.RunFor(60s);
    for (const auto& change : rig.form.Changes(2)) {
        if (change.at > named)
            ADD_FAILURE() << "line 3 changed to \"" << change.strText << "\" at " << change.at.count() << " ms";
    }

    rig.Port(CAppRig::kModulePort).SetHeld(false);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[0] == "Ver 1.20 --> 1.30" && rig.form.bUpdate; },
                                  20s));
    EXPECT_NE(rig.form.astrLines[2], kHeld);
}
