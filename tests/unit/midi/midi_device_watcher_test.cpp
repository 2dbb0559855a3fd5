/*
 * Checks how changes of the MIDI port lists are noticed, by comparing the lists at intervals or
 * through the ALSA sequencer, and how the wait for sequencer events ends. The polling tests plug
 * or unplug virtual ports on a simulated loop and count the commands that reach the frame target.
 * What is expected of the ALSA backend depends on whether the machine has the sequencer device.
 * The wait itself is tested with pipes in place of real sequencer descriptors.
 */
#include "midi_test_support.h"

#include "midi/backends/alsa/alsa_backend.h"
#include "midi/backends/alsa/alsa_device_watcher.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/polling_device_watcher.h"
#include "midi/system_backend.h"
#include "platform/sim_loop.h"
#include "platform/thread_scheduler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

// Decides at run time which expectations hold, so the tests can run on machines with and without
// the ALSA sequencer.
bool SequencerPresent()
{
    return std::filesystem::exists("/dev/snd/seq");
}

class PollingDeviceWatcherTest : public ::testing::Test {
protected:
    PollingDeviceWatcherTest() { m_loop.SetTarget(CLoop::ETarget::Frame, &m_commands); }
    ~PollingDeviceWatcherTest() override { m_loop.SetTarget(CLoop::ETarget::Frame, nullptr); }

    int Changes() const { return m_commands.Count(CDeviceWatcher::kDeviceListChangedCommand); }

    CSimLoop m_loop;
    CCommandCounter m_commands;
    CVirtualMidiBackend m_backend{m_loop};
};

TEST_F(PollingDeviceWatcherTest, EachChangeOfThePortListsIsReportedOnceWithinHalfASecond)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CPollingDeviceWatcher watcher(m_loop, m_loop, m_backend);
    EXPECT_TRUE(watcher.IsAvailable());
    // Ports plugged before the watcher was built are its starting point and are not reported.
    m_loop.RunFor(2s);
    EXPECT_EQ(Changes(), 0);

    m_backend.Plug("ZVK700 MIDI 2");
    EXPECT_TRUE(m_loop.RunUntil([&] { return Changes() == 1; }, 500ms));
    m_loop.RunFor(2s);
    EXPECT_EQ(Changes(), 1);

    port.Unplug();
    EXPECT_TRUE(m_loop.RunUntil([&] { return Changes() == 2; }, 500ms));

    // An output-only port changes one list.
    m_backend.Plug("Synth", {.bInput = false});
    EXPECT_TRUE(m_loop.RunUntil([&] { return Changes() == 3; }, 500ms));
}

TEST_F(PollingDeviceWatcherTest, NothingIsReportedAfterTheWatcherIsGone)
{
    {
        CPollingDeviceWatcher watcher(m_loop, m_loop, m_backend);
        m_loop.RunFor(1s);
    }
    m_backend.Plug("ZVK700 MIDI 1");
    // A poll still scheduled would run here and count the port as a change.
    m_loop.RunFor(2s);
    EXPECT_EQ(Changes(), 0);
}

TEST(AlsaDeviceWatcherTest, StartsAndStopsCleanlyOnTheProgramsClientAndTheBackendHasNoneWithoutASequencer)
{
    CSimLoop loop;
    CAlsaBackend backend;
    const std::shared_ptr<CAlsaClient> pClient = backend.Client();
    EXPECT_EQ(pClient != nullptr, SequencerPresent());
    if (!pClient)
        return;
    // Each watcher gives up the client when it is destroyed, or the next round would find it
    // unavailable.
    for (int i = 0; i < 3; ++i) {
        CAlsaDeviceWatcher watcher(loop, pClient);
        EXPECT_TRUE(watcher.IsAvailable());
    }
    // One watcher at a time reads the client's announcements.
    CAlsaDeviceWatcher first(loop, pClient);
    CAlsaDeviceWatcher second(loop, pClient);
    EXPECT_TRUE(first.IsAvailable());
    EXPECT_FALSE(second.IsAvailable());
}

TEST_F(PollingDeviceWatcherTest, WithoutASequencerTheSystemWatcherComparesTheLists)
{
    const auto pWatcher = CreateSystemDeviceWatcher(m_loop, m_loop, m_backend);
    EXPECT_TRUE(pWatcher->IsAvailable());
    if (SequencerPresent())
        GTEST_SKIP() << "the sequencer's announcements are watched here";
    m_backend.Plug("ZVK700 MIDI 1");
    EXPECT_TRUE(m_loop.RunUntil([&] { return Changes() == 1; }, 500ms));
}

TEST_F(PollingDeviceWatcherTest, TheSystemWatcherOverTheSystemBackendStartsAndStopsCleanly)
{
    const auto pBackend = CreateSystemBackend();
    CThreadScheduler scheduler;
    // Declared last, so it is destroyed before the scheduler and the backend that it was given.
    const auto pWatcher = CreateSystemDeviceWatcher(m_loop, scheduler, *pBackend);
    EXPECT_TRUE(pWatcher->IsAvailable());
}

// A pipe whose ends close with it, unless closed before.
struct SPipe {
    SPipe() { EXPECT_EQ(pipe(anFds), 0); }
    ~SPipe()
    {
        // An end closed earlier holds -1 and is skipped; closing its old number again could hit a
        // descriptor opened since.
        for (int nFd : anFds) {
            if (nFd >= 0)
                close(nFd);
        }
    }
    void Close(int nEnd)
    {
        close(anFds[nEnd]);
        anFds[nEnd] = -1;
    }
    void WriteByte() const
    {
        const char cByte = 1;
        EXPECT_EQ(write(anFds[1], &cByte, 1), 1);
    }
    int anFds[2] = {-1, -1};
};

// A descriptor that failed stays ready for good; taking that for events
// would spin the client's reading thread.
TEST(AlsaClientTest, WaitingEndsOnStopAndOnAFailedDescriptor)
{
    enum class ESeq { Quiet, Readable, HungUp, NotOpen };
    struct SCase {
        bool bStop;
        ESeq eSeq;
        bool bEvents;
    };
    // The third case has both descriptors ready: the stop wins, and the waiting events are not
    // reported.
    const SCase aCases[] = {
        {false, ESeq::Readable, true},
        {true, ESeq::Quiet, false},
        {true, ESeq::Readable, false},
        {false, ESeq::HungUp, false},
        {false, ESeq::NotOpen, false},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(::testing::Message() << c.bStop << " " << static_cast<int>(c.eSeq));
        SPipe stop;
        SPipe seq;
        if (c.bStop)
            stop.WriteByte();
        if (c.eSeq == ESeq::Readable)
            seq.WriteByte();
        // The numbers are copied before any end is closed. Close sets anFds to -1, which poll
        // ignores, while the old number of a closed descriptor makes it report an error.
        pollfd aFds[] = {{stop.anFds[0], POLLIN, 0}, {seq.anFds[0], POLLIN, 0}};
        // Without a writer the read end reports a hang-up; NotOpen closes the read end too.
        if (c.eSeq == ESeq::HungUp || c.eSeq == ESeq::NotOpen)
            seq.Close(1);
        if (c.eSeq == ESeq::NotOpen)
            seq.Close(0);
        EXPECT_EQ(WaitForSequencerEvents(aFds), c.bEvents);
    }
}

}  // namespace
