/*
 * Drives CSimLoop through its public calls and compares what the targets recorded with exact
 * expected lists. CRecorder accepts the commands in its table and writes to a log shared by the
 * recorders of a test, so the log shows both who handled a command and in what order. CTickCounter
 * stores the loop's own time with a tick, so timers are checked in simulated milliseconds. A test
 * sets its targets first, then posts or starts a timer, and reads the results after RunPending or
 * RunFor.
 */
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A target that lists a fixed set of numbers and records what it handles.
class CRecorder final : public CCommandTarget {
public:
    // The log is held by reference and must outlive the recorder, so the tests declare it first.
    CRecorder(std::string strName, std::vector<std::uint32_t> anTable, std::vector<std::string>& log)
        : m_strName(std::move(strName)), m_anTable(std::move(anTable)), m_log(log) {}

    // Optional; runs after the log entry is made, so whatever it logs itself comes after that
    // entry.
    std::function<void(std::uint32_t)> onCommand;

    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        // Returning false leaves the number to the next target, as when form declines 10102 and
        // engine takes it.
        if (std::find(m_anTable.begin(), m_anTable.end(), nCommand) == m_anTable.end())
            return false;
        m_log.push_back(m_strName + ":" + std::to_string(nCommand));
        if (onCommand)
            onCommand(nCommand);
        return true;
    }

private:
    std::string m_strName;
    std::vector<std::uint32_t> m_anTable;
    std::vector<std::string>& m_log;
};

class CTickCounter final : public CTimerTarget {
public:
    explicit CTickCounter(CSimLoop& loop) : m_loop(loop) {}
    void OnTimer(int nTimerId) override { ticks.push_back({nTimerId, m_loop.Now()}); }
    std::vector<std::pair<int, std::chrono::milliseconds>> ticks;

private:
    CSimLoop& m_loop;
};

}  // namespace

// 1014 is listed by form and engine, and form wins; 10102 and 10122 are also listed by app, which
// is asked last although it is set first. Nobody lists 55555, so it leaves no entry.
TEST(SimLoop, RoutesToTheFirstTargetThatListsTheNumberAndDropsUnknownNumbers)
{
    CSimLoop loop;
    std::vector<std::string> log;
    CRecorder form("form", {1014}, log), engine("engine", {10102, 1014}, log), frame("frame", {10122}, log),
        app("app", {10102, 10122, 7}, log);
    loop.SetTarget(CLoop::ETarget::App, &app);
    loop.SetTarget(CLoop::ETarget::Frame, &frame);
    loop.SetTarget(CLoop::ETarget::Engine, &engine);
    loop.SetTarget(CLoop::ETarget::Form, &form);

    for (std::uint32_t n : {1014u, 10102u, 10122u, 7u, 55555u})
        loop.Post(n);
    loop.RunPending();

    EXPECT_EQ(log, (std::vector<std::string>{"form:1014", "engine:10102", "frame:10122", "app:7"}));
}

TEST(SimLoop, CommandsPostedByAHandlerRunAfterItReturnsInPostingOrder)
{
    CSimLoop loop;
    std::vector<std::string> log;
    CRecorder engine("engine", {10121}, log), frame("frame", {10122, 10123}, log);
    // The larger number is posted first, so sorting by number would show. If Post called the
    // target directly, frame's entries would stand before "engine returns".
    engine.onCommand = [&](std::uint32_t) {
        loop.Post(10123);
        loop.Post(10122);
        log.push_back("engine returns");
    };
    loop.SetTarget(CLoop::ETarget::Engine, &engine);
    loop.SetTarget(CLoop::ETarget::Frame, &frame);

    loop.Post(10121);
    loop.RunPending();

    EXPECT_EQ(log, (std::vector<std::string>{"engine:10121", "engine returns", "frame:10123", "frame:10122"}));
}

TEST(SimLoop, WithoutAMainWindowPostsAreLost)
{
    CSimLoop loop;
    std::vector<std::string> log;
    CRecorder engine("engine", {1}, log);
    loop.SetTarget(CLoop::ETarget::Engine, &engine);

    // Post reports the loss with false, and bringing the window back does not revive the command.
    loop.SetMainWindow(false);
    EXPECT_FALSE(loop.Post(1));
    loop.SetMainWindow(true);
    loop.RunPending();
    EXPECT_TRUE(log.empty());
}

TEST(SimLoop, RepeatingTimerTicksAtExactInstantsAndAMissedTickIsNotMadeUp)
{
    CSimLoop loop;
    CTickCounter counter(loop);
    loop.SetTimerTarget(&counter);
    std::vector<std::string> log;
    CRecorder engine("engine", {1}, log);
    engine.onCommand = [&](std::uint32_t) { loop.Pause(1200); };
    loop.SetTarget(CLoop::ETarget::Engine, &engine);

    loop.StartTimer(1, 500);
    loop.RunFor(1000ms);
    ASSERT_EQ(counter.ticks.size(), 2u);
    EXPECT_EQ(counter.ticks[0].second, 500ms);
    EXPECT_EQ(counter.ticks[1].second, 1000ms);

    // A handler blocks the thread from 1000 to 2200 ms over the ticks due at
    // 1500 and 2000: one late tick follows, and the phase is kept.
    loop.Post(1);
    // The 1500 ms count from 1000 and include the pause, so the run ends at 2500. A period
    // restarted at the late tick would put the next one at 2700 instead.
    loop.RunFor(1500ms);
    std::vector<std::chrono::milliseconds> after;
    for (std::size_t i = 2; i < counter.ticks.size(); ++i)
        after.push_back(counter.ticks[i].second);
    EXPECT_EQ(after, (std::vector<std::chrono::milliseconds>{2200ms, 2500ms}));

    // Two ticks came before the pause and two after it; the count must stay at four.
    loop.StopTimer(1);
    loop.RunFor(2000ms);
    EXPECT_EQ(counter.ticks.size(), 4u);
}

TEST(SimLoop, PauseLetsOtherThreadsWorkLandButNoCommand)
{
    CSimLoop loop;
    std::vector<std::string> log;
    CRecorder engine("engine", {1, 2}, log);
    loop.SetTarget(CLoop::ETarget::Engine, &engine);
    std::vector<std::chrono::milliseconds> workTimes;

    // Command 2 returns early, since only command 1 may schedule the work and pause.
    engine.onCommand = [&](std::uint32_t n) {
        if (n != 1)
            return;
        // The work falls due at 30 ms, inside the pause that ends at 100. It runs there and posts
        // command 2, which has to wait until this handler has returned.
        loop.RunAfter(30ms, [&] {
            workTimes.push_back(loop.Now());
            loop.Post(2);
        });
        loop.Pause(100);
        log.push_back("pause over at " + std::to_string(loop.Now().count()));
    };
    loop.Post(1);
    loop.RunPending();

    EXPECT_EQ(workTimes, (std::vector<std::chrono::milliseconds>{30ms}));
    EXPECT_EQ(log, (std::vector<std::string>{"engine:1", "pause over at 100", "engine:2"}));
}

TEST(SimLoop, CommandsPostedFromAnotherThreadAreHandled)
{
    CSimLoop loop;
    std::vector<std::string> log;
    CRecorder engine("engine", {33006}, log);
    loop.SetTarget(CLoop::ETarget::Engine, &engine);

    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i)
            loop.Post(33006);
    });
    // Joining first puts all 1000 posts before RunPending, so a single run must find them all.
    producer.join();
    loop.RunPending();
    EXPECT_EQ(log.size(), 1000u);
}

TEST(SimLoop, WarningsAreRecorded)
{
    CSimLoop loop;
    loop.Warn("    Script Error        ");
    EXPECT_EQ(loop.Warnings(), (std::vector<std::string>{"    Script Error        "}));
}
