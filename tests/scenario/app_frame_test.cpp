/*
 * Posts commands to the application's loop in virtual time and checks the timers they start, by
 * counting the commands that reach the form and the engine. The rig's spies count a command only
 * when its target handled it. No module is plugged in.
 */
#include "app_rig.h"

#include <gtest/gtest.h>

TEST(AppFrame, TheTickTimerStopsOnlyWhenItWasStarted)
{
    CAppRig rig;
    ASSERT_TRUE(rig.Start());
    rig.loop.Post(Cmd::StopTick);
    rig.loop.RunPending();
    EXPECT_EQ(CMainFrame::s_nTickStarts, 0);

    rig.loop.Post(Cmd::StartTick);
    rig.loop.Post(Cmd::StartTick);
    rig.loop.RunPending();
    EXPECT_EQ(CMainFrame::s_nTickStarts, 2);
    EXPECT_TRUE(rig.loop.IsTimerRunning(CMainFrame::kTickTimer));
    rig.loop.RunFor(1s);
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::Tick), 2);

    rig.loop.Post(Cmd::StopTick);
    rig.loop.RunPending();
    // One stop undoes both starts: the count goes from 2 to 0, not to 1.
    EXPECT_EQ(CMainFrame::s_nTickStarts, 0);
    EXPECT_FALSE(rig.loop.IsTimerRunning(CMainFrame::kTickTimer));
}

TEST(AppFrame, OneShotDelaysIgnoreRequestsWhileTheyArePending)
{
    CAppRig rig;
    ASSERT_TRUE(rig.Start());
    rig.loop.Post(Cmd::IdentifyLater);
    rig.loop.RunFor(40ms);
    rig.loop.Post(Cmd::IdentifyLater);
    rig.loop.RunFor(40ms);
    // The second request came at 40 ms. One command by 80 ms, and still one 200 ms later, shows
    // that it neither restarted the delay nor added another.
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::RequestModelName), 1) << "80 ms after the first request";
    EXPECT_EQ(rig.Doc().m_nLinkState, 1);
    rig.loop.RunFor(200ms);
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::RequestModelName), 1);

    rig.loop.Post(Cmd::SearchPortsLater);
    rig.loop.Post(Cmd::SearchPortsLater);
    rig.loop.RunFor(1s);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::SearchPorts), 1);
}

TEST(AppFrame, PollsArriveEvery100MsAndPollingStartsOnceAfterOneSecond)
{
    CAppRig rig;
    ASSERT_TRUE(rig.Start());
    rig.loop.RunFor(999ms);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::StartPolling), 0);
    rig.loop.RunFor(5001ms);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::StartPolling), 1);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::Poll), 60);
}
