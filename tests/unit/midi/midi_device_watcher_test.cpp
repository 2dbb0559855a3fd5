#include "midi_test_support.h"

#include "midi/backends/rtmidi/alsa_device_watcher.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/polling_device_watcher.h"
#include "midi/system_backend.h"
#include "platform/sim_loop.h"
#include "platform/thread_scheduler.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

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
    m_loop.RunFor(2s);
    EXPECT_EQ(Changes(), 0);
}

TEST(AlsaDeviceWatcherTest, StartsAndStopsCleanlyAndIsUnavailableWithoutASequencer)
{
    CSimLoop loop;
    const auto pBackend = CreateSystemBackend();
    for (int i = 0; i < 3; ++i) {
        CAlsaDeviceWatcher watcher(loop);
        EXPECT_EQ(watcher.IsAvailable(), SequencerPresent());
    }
    CThreadScheduler scheduler;
    const auto pWatcher = CreateSystemDeviceWatcher(loop, scheduler, *pBackend);
    EXPECT_EQ(pWatcher->IsAvailable(), SequencerPresent());
}

}  // namespace
