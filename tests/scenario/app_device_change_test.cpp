/*
 * Changes the MIDI device list while the application is idle, updating or in its check pass, and
 * checks when the ports are reopened and what becomes of the work under way. A change is either
 * posted as the watcher's command or caused by plugging and unplugging virtual ports. An idle
 * application restarts once, a running update holds the restart back, and a vanished module port
 * halts the run immediately. Counted commands show that nothing restarts twice.
 */
#include "app_rig.h"

#include <gtest/gtest.h>

TEST(AppDeviceChange, SeveralQuickChangesWhileIdleGiveOneRestartAndTheModuleIsFoundAgain)
{
    CAppRig rig;
    rig.PlugModule();
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());

    // The changes come 100 ms apart, close enough to be gathered into a single restart.
    for (int i = 0; i < 3; ++i) {
        rig.loop.Post(CDeviceWatcher::kDeviceListChangedCommand);
        rig.loop.RunFor(100ms);
    }
    EXPECT_EQ(rig.form.astrLines[0], "Connecting ZVK700 ...");
    EXPECT_EQ(rig.Doc().m_nLinkState, 0);
    EXPECT_FALSE(rig.form.bUpdate);
    rig.loop.RunFor(2s);
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::ReopenPorts), 1);
    EXPECT_EQ(rig.Frame().m_bRestartPending, 0);

    ASSERT_TRUE(rig.RunUntilReady(15s));
    // Counted again once the module is back: reopening the ports must not itself cause another
    // restart.
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::ReopenPorts), 1);
}

TEST(AppDeviceChange, AnInterfacePluggedInDuringAnUpdateWaitsForItsNormalEnd)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule();
    // Taken before anything runs, as the base for the memory expected after the update.
    const CBytes initial = CAppRig::MemoryOf(module);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    rig.loop.Post(Cmd::UpdateButton);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.nBarPos > 0; }, 30s));

    rig.backend.Plug("Another interface");
    // The change is only noted here; its timer keeps running until the update is over.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.Frame().m_bDeviceChangePending == 1; }, 1s));
    EXPECT_TRUE(rig.loop.IsTimerRunning(CMainFrame::kDeviceChangeTimer));

    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_bBusy == 0; }, 30min));
    rig.loop.RunFor(5s);
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");
    EXPECT_EQ(rig.Frame().m_bDeviceChangePending, 0);
    EXPECT_FALSE(rig.loop.IsTimerRunning(CMainFrame::kDeviceChangeTimer));
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::ReopenPorts), 0) << "no restart follows a normal end";
    EXPECT_TRUE(module.Flash().DiffRanges(CAppRig::Updated(initial)).empty());
}

TEST(AppDeviceChange, UnpluggingTheModuleDuringAnUpdateEndsItAtOnceAndASecondUpdateCompletes)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule();
    const CBytes initial = CAppRig::MemoryOf(module);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    rig.loop.Post(Cmd::UpdateButton);
    // The bar stands at 49000 or more when the port goes, so the zero expected afterwards is a
    // real reset.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.nBarPos >= 20 * 2450; }, 30s));

    rig.Port(CAppRig::kModulePort).Unplug();
    // One second is the limit because the lost port itself must end the run, not a reply timing
    // out.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_bBusy == 0; }, 1s));
    EXPECT_TRUE(rig.form.bClose);
    EXPECT_TRUE(rig.form.bSystemClose);
    EXPECT_EQ(rig.form.astrLines[0], "Connecting ZVK700 ...");
    EXPECT_EQ(rig.form.astrLines[1], "Update failed: the MIDI connection was interrupted");
    EXPECT_EQ(rig.form.nBarPos, 0);
    EXPECT_EQ(rig.taskbar.calls.back().eState, CTaskbarSurface::EState::NoProgress);
    EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::Halted);
    EXPECT_EQ(rig.Frame().m_bDeviceChangePending, 0) << "a port gone restarts at once";

    // Nothing is left running for the ended update.
    rig.loop.RunFor(70s);
    // The 70 s let any leftover timer fire. A halted run posts no end command, so a count above
    // zero would come from work that outlived it.
    EXPECT_EQ(rig.FormCommands().Count(Cmd::UpdateEnded), 0);
    EXPECT_EQ(rig.Doc().m_bTimedOut, 0);
    EXPECT_EQ(rig.form.astrLines[0], "ZVK700 not found.");
    EXPECT_EQ(rig.form.astrLines[1], "Update failed: the MIDI connection was interrupted")
        << "the failure stays in view while the module is missing";

    // Plugged in again, the module is found and the update is written whole.
    rig.Replug(module);
    ASSERT_TRUE(rig.RunUntilReady(20s));
    ASSERT_TRUE(rig.PressUpdateAndRun());
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");
    // The base is the memory before the first, broken-off update, so the second must also make
    // good whatever that one left half written.
    EXPECT_TRUE(module.Flash().DiffRanges(CAppRig::Updated(initial)).empty());
    EXPECT_TRUE(module.Violations().empty());
}

TEST(AppDeviceChange, AChangeDuringTheCheckPassCancelsItsQueuedWork)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule();
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.Doc().LastRun().eKind == ERunKind::CheckPass; }, 1s));
    // The change is timed to fall inside the pass, 128 ms after it was seen running. Should the
    // pass become shorter than that, the Halted expectation below fails and this delay needs
    // adjusting.
    rig.loop.RunAfter(128ms, [&] { rig.loop.Post(CDeviceWatcher::kDeviceListChangedCommand); });
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.Doc().m_nLinkState == 0; }, 1s));
    // Still the same run: no new one has begun by the time the link is dropped.
    EXPECT_EQ(rig.Doc().LastRun().eKind, ERunKind::CheckPass);
    EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::Halted) << "the check pass was still running";

    rig.loop.RunFor(10s);
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::ReopenPorts), 1);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::UpdateEnded), 0);
    EXPECT_EQ(rig.Doc().m_bTimedOut, 0);
    EXPECT_EQ(module.RequestCount(ERequestKind::SelectDevice), 0u) << "no installation line ran";
    EXPECT_TRUE(module.Violations().empty());
    // After the cancelled pass a fresh one must complete, so no state of the halted run may block
    // it.
    ASSERT_TRUE(rig.RunUntilReady(15s));
}
