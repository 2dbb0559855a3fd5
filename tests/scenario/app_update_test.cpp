#include "app_rig.h"

#include <gtest/gtest.h>

TEST(AppUpdate, FromProgramStartTheModuleIsFoundCheckedAndUpdated)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule();
    const CBytes initial = CAppRig::MemoryOf(module);
    ASSERT_TRUE(rig.Start());

    // Start-up: title, window shown, Update focused and disabled, the pair chosen at once.
    EXPECT_EQ(rig.window.m_strTitle, "ZVK700 updater");
    EXPECT_TRUE(rig.window.m_bShown);
    EXPECT_EQ(rig.form.focus, CFormSurface::EButton::Update);
    EXPECT_FALSE(rig.form.bUpdate);
    EXPECT_EQ(rig.form.astrLines[0], "Connecting ZVK700 ...");

    // The module is asked for its name 80 ms after the pair was chosen (and reached 2 ms later).
    ASSERT_TRUE(rig.loop.RunUntil([&] { return module.RequestCount(ERequestKind::ModelName) == 1; }, 1s));
    EXPECT_EQ(rig.loop.Now(), 82ms);

    // The check pass shows the versions; Update is offered once the poll runs, after 1 s.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[0] == "Ver 1.20 --> 1.30"; }, 1s));
    EXPECT_LT(rig.loop.Now(), 1000ms);
    EXPECT_FALSE(rig.form.bUpdate);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.FormCommands().Count(Cmd::StartPolling) == 1; }, 1s));
    EXPECT_EQ(rig.loop.Now(), 1000ms);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.bUpdate; }, 1s));
    EXPECT_EQ(rig.loop.Now(), 1100ms);
    EXPECT_EQ(rig.form.astrLines[0], "Ver 1.20 --> 1.30") << "an identified module keeps its version line";
    EXPECT_FALSE(module.IsUpdateModeOn());
    EXPECT_TRUE(module.Flash().Log().empty()) << "the check pass writes nothing";

    // Update pressed: buttons off, closing refused in every way.
    rig.loop.Post(Cmd::UpdateButton);
    rig.loop.RunPending();
    EXPECT_EQ(rig.View().m_bBusy, 1);
    EXPECT_FALSE(rig.form.bUpdate);
    EXPECT_FALSE(rig.form.bClose);
    EXPECT_FALSE(rig.form.bSystemClose);
    EXPECT_FALSE(rig.Frame().OnSysCommand(CMainFrame::kScClose));
    EXPECT_TRUE(rig.Frame().PreTranslateMessage(CMainFrame::kWmSysKeyDown, CMainFrame::kVkF4));
    rig.loop.Post(Cmd::CloseButton);
    rig.loop.RunPending();
    EXPECT_FALSE(rig.window.m_bDestroyed);

    // Writing the voice area: one range over both areas, each packet counted once the module took it.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[1] == "Updating ..."; }, 30s));
    EXPECT_EQ(rig.form.range, (std::pair<int, int>{0, 1513882}));
    EXPECT_EQ(rig.form.color, (std::array<int, 3>{67, 87, 60}));
    EXPECT_EQ(rig.form.nBarStep, 1);
    EXPECT_EQ(rig.form.nBarPos, 0);
    EXPECT_EQ(rig.View().m_strCurrentArea, "Voice Area");
    using EState = CTaskbarSurface::EState;
    const std::vector<CRecordingTaskbar::SCall> atStart{
        {EState::NoProgress, 0, 0}, {EState::Normal, 0, 0}, {EState::Normal, 0, 1441792}};
    EXPECT_EQ(rig.taskbar.calls, atStart);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.nBarPos > 0; }, 30s));
    EXPECT_EQ(rig.form.nBarPos, 2450);
    EXPECT_EQ(rig.taskbar.calls.back(), (CRecordingTaskbar::SCall{EState::Normal, 2450, 1441792}));

    // "Completed." after the program area, then the update ends.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[1] == "Completed."; }, 30min));
    EXPECT_TRUE(rig.form.bSystemClose) << "the program area is written";
    EXPECT_EQ(rig.View().m_nProgressPos, 786432u + 655360u);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_bBusy == 0; }, 10s));
    EXPECT_EQ(rig.form.astrLines[0], "Ver 1.20 --> 1.30");
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");
    EXPECT_TRUE(rig.form.bClose);
    EXPECT_EQ(rig.taskbar.calls.back(), (CRecordingTaskbar::SCall{EState::NoProgress, 0, 0}));
    EXPECT_EQ(rig.Doc().LastRun().eEnd, ERunEnd::Completed);

    // The module holds the images and nothing else changed.
    EXPECT_TRUE(module.Flash().DiffRanges(CAppRig::Updated(initial)).empty());
    EXPECT_TRUE(module.Violations().empty());
    EXPECT_FALSE(module.IsUpdateModeOn());

    // Close now ends the program.
    rig.loop.Post(Cmd::CloseButton);
    rig.loop.RunPending();
    EXPECT_TRUE(rig.window.m_bDestroyed);
    EXPECT_EQ(rig.loop.ExitCode(), 0);
    EXPECT_FALSE(rig.loop.HasMainWindow());
}

TEST(AppUpdate, TheWindowCloseCommandWorksWhenNoUpdateRuns)
{
    CAppRig rig;
    rig.PlugModule();
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    EXPECT_FALSE(rig.Frame().PreTranslateMessage(CMainFrame::kWmSysKeyDown, CMainFrame::kVkF4));
    EXPECT_TRUE(rig.Frame().OnSysCommand(CMainFrame::kScClose));
    EXPECT_TRUE(rig.window.m_bDestroyed);
    EXPECT_EQ(rig.loop.ExitCode(), 0);
    // Nothing runs after the window is gone.
    const int nPolls = rig.FormCommands().Count(Cmd::Poll);
    rig.loop.RunFor(5s);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::Poll), nPolls);
}

// The taskbar counts the image bytes the module has acknowledged: a packet
// sent is not counted until its reply, a packet sent again counts once, and
// the count meets the total with the last packet's reply, not before.
TEST(AppUpdate, TheTaskbarCountsAcknowledgedBytesAndReachesTheTotalWithTheLastPacket)
{
    constexpr std::uint64_t kTotal = 786432 + 655360;
    // Each 0x4000-byte segment goes as six packets of 2450 bytes and one of 1684.
    std::vector<std::uint64_t> expectedSteps;
    for (int nSegment = 0; nSegment < 88; ++nSegment) {
        expectedSteps.insert(expectedSteps.end(), 6, 2450);
        expectedSteps.push_back(1684);
    }
    struct SCase {
        const char* szWhat;
        SFaultPlan faults;
        unsigned nDownloads;  // requests, with the packets sent again
    };
    const SCase cases[] = {
        {"every packet taken at once", {}, 616},
        {"the 3rd packet sent three times, the 300th twice",
         {.nResendFrom = 3, .nResendTimes = 2, .aSpoiltReply = {{.nNth = 302, .eFault = EReplyFault::SendAgain}}},
         619},
    };
    for (const SCase& c : cases) {
        CAppRig rig;
        CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {}, c.faults);
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.RunUntilReady()) << c.szWhat;
        rig.loop.Post(Cmd::UpdateButton);

        // The last packet has reached the module; its reply is on the way back.
        ASSERT_TRUE(
            rig.loop.RunUntil([&] { return module.RequestCount(ERequestKind::Download) == c.nDownloads; }, 30min))
            << c.szWhat;
        EXPECT_EQ(rig.taskbar.calls.back(), (CRecordingTaskbar::SCall{CTaskbarSurface::EState::Normal, kTotal - 1684, kTotal}))
            << c.szWhat;
        ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_bBusy == 0; }, 1min)) << c.szWhat;
        EXPECT_EQ(module.RequestCount(ERequestKind::Download), c.nDownloads) << c.szWhat;
        EXPECT_EQ(rig.form.astrLines[1], "Completed.") << c.szWhat;

        std::vector<std::uint64_t> steps;
        std::uint64_t nLast = 0;
        for (const CRecordingTaskbar::SCall& call : rig.taskbar.calls) {
            if (call.nTotal == 0)
                continue;
            EXPECT_EQ(call.nTotal, kTotal) << c.szWhat;
            if (call.nCompleted != 0 || nLast != 0)
                steps.push_back(call.nCompleted - nLast);
            nLast = call.nCompleted;
        }
        EXPECT_EQ(steps, expectedSteps) << c.szWhat;
        EXPECT_EQ(nLast, kTotal) << c.szWhat;
    }
}
