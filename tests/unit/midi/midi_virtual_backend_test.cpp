/*
 * Exercises the virtual MIDI backend on a simulated loop and on a real scheduler thread, partly
 * through the controller. Messages sent to an output reach the plugged device after the port's
 * latency, and what a device or port sends reaches the open inputs in pieces of the chunk size.
 * Simulated tests advance time with RunFor and can expect exact times; threaded ones poll until a
 * deadline. The last tests check the scheduler's own ordering and its behaviour when work throws.
 */
#include "midi_test_support.h"

#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_ctrl.h"
#include "midi/midi_in_drv.h"
#include "platform/sim_loop.h"
#include "platform/thread_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Remembers when each message came, in virtual time.
class CTimedDevice final : public CVirtualDevice {
public:
    explicit CTimedDevice(const CSimLoop& loop) : m_loop(loop) {}
    void Attach(CVirtualDeviceLink& link) override { m_pLink = &link; }
    void OnMessage(std::span<const std::uint8_t> message) override
    {
        // Copies the bytes, since the span is only a view of data owned elsewhere.
        m_aArrivals.push_back({m_loop.Now(), Bytes(message.begin(), message.end())});
    }

    struct SArrival {
        std::chrono::milliseconds at;
        Bytes message;
        bool operator==(const SArrival&) const = default;
    };
    const CSimLoop& m_loop;
    CVirtualDeviceLink* m_pLink = nullptr;
    std::vector<SArrival> m_aArrivals;
};

std::vector<std::string> Inputs(const CMidiPortBackend& backend)
{
    std::vector<std::string> astr;
    for (int i = 0; i < backend.InputCount(); ++i)
        astr.push_back(*backend.InputName(i));
    return astr;
}

std::vector<std::string> Outputs(const CMidiPortBackend& backend)
{
    std::vector<std::string> astr;
    // Covers the indexes from 0 up; the mapper at -1 is not part of the count and needs its own
    // check.
    for (int i = 0; i < backend.OutputCount(); ++i)
        astr.push_back(*backend.OutputName(i));
    return astr;
}

using Names = std::vector<std::string>;

TEST(VirtualBackendTest, PortsAreListedInPlugOrderUntilUnplugged)
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    CVirtualPort& first = backend.Plug("ZVK700 MIDI 1");
    backend.Plug("Keyboard", {.bOutput = false});
    backend.Plug("Synth", {.bInput = false});
    backend.PlugMapper("Default MIDI output");

    EXPECT_EQ(Inputs(backend), (Names{"ZVK700 MIDI 1", "Keyboard"}));
    EXPECT_EQ(Outputs(backend), (Names{"ZVK700 MIDI 1", "Synth"}));
    // Inputs and outputs are numbered separately: "Synth" was plugged third but has no input, so
    // input index 2 is one past the end.
    EXPECT_EQ(backend.InputName(2), std::nullopt);
    EXPECT_EQ(backend.OutputName(-1), "Default MIDI output");
    EXPECT_EQ(backend.OpenInput(-1, [](auto) {}), nullptr);
    EXPECT_NE(backend.OpenOutput(-1), nullptr);

    first.Unplug();
    EXPECT_EQ(Inputs(backend), (Names{"Keyboard"}));
    EXPECT_EQ(Outputs(backend), (Names{"Synth"}));
    // A port plugged again goes to the end of the list, even under its old name.
    backend.Plug("ZVK700 MIDI 1");
    EXPECT_EQ(Inputs(backend), (Names{"Keyboard", "ZVK700 MIDI 1"}));
}

TEST(VirtualBackendTest, MessagesTravelWithTheLatencyInBothDirections)
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    CTimedDevice device(loop);
    backend.Plug("ZVK700 MIDI 1", device, {.latency = 2ms});
    ASSERT_NE(device.m_pLink, nullptr);

    std::vector<std::pair<std::chrono::milliseconds, Bytes>> aReceived;
    auto pInput = backend.OpenInput(0, [&](std::span<const std::uint8_t> data) {
        aReceived.push_back({loop.Now(), Bytes(data.begin(), data.end())});
    });
    auto pOutput = backend.OpenOutput(0);

    Bytes aMessage{0xF0, 0x01, 0xF7};
    ASSERT_TRUE(pOutput->Send(aMessage));
    // Reusing the buffer before delivery shows that Send took a copy; otherwise the first message
    // would arrive with 0x02 as well.
    aMessage[1] = 0x02;
    ASSERT_TRUE(pOutput->Send(aMessage));
    EXPECT_TRUE(device.m_aArrivals.empty());
    // The delay given here adds to the port's latency: 5 ms + 2 ms gives arrival at 7 ms.
    device.m_pLink->Send({0xF0, 0x03, 0xF7}, 5ms);
    loop.RunFor(10ms);

    EXPECT_EQ(device.m_aArrivals, (std::vector<CTimedDevice::SArrival>{{2ms, {0xF0, 0x01, 0xF7}},
                                                                        {2ms, {0xF0, 0x02, 0xF7}}}));
    ASSERT_EQ(aReceived.size(), 1u);
    EXPECT_EQ(aReceived[0].first, 7ms);
    EXPECT_EQ(aReceived[0].second, (Bytes{0xF0, 0x03, 0xF7}));
}

TEST(VirtualBackendTest, LongInputArrivesInPiecesOfTheChunkSize)
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    CVirtualPort& port = backend.Plug("ZVK700 MIDI 1", {.nChunkSize = 256});
    std::vector<std::size_t> aSizes;
    Bytes aJoined;
    auto pInput = backend.OpenInput(0, [&](std::span<const std::uint8_t> data) {
        aSizes.push_back(data.size());
        aJoined.insert(aJoined.end(), data.begin(), data.end());
    });

    Bytes aMessage(3000, 0x33);
    aMessage.front() = 0xF0;
    aMessage.back() = 0xF7;
    port.Send(aMessage);
    loop.RunFor(10ms);

    // 3000 bytes = 11 * 256 + 184, so eleven full pieces and a shorter last one.
    std::vector<std::size_t> aExpected(11, 256);
    aExpected.push_back(184);
    EXPECT_EQ(aSizes, aExpected);
    EXPECT_EQ(aJoined, aMessage);
}

TEST(VirtualBackendTest, UnpluggedPortsGoDead)
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    CTimedDevice device(loop);
    CVirtualPort& port = backend.Plug("ZVK700 MIDI 1", device);
    int nDelivered = 0;
    auto pInput = backend.OpenInput(0, [&](auto) { ++nDelivered; });
    auto pOutput = backend.OpenOutput(0);

    // Already on its way to the device, but not arriving any more.
    ASSERT_TRUE(pOutput->Send(Bytes{0xF0, 0x01, 0xF7}));
    device.m_pLink->Send({0xF0, 0x02, 0xF7});
    port.Unplug();
    device.m_pLink->Send({0xF0, 0x03, 0xF7});
    loop.RunFor(10ms);

    EXPECT_FALSE(pOutput->Send(Bytes{0xF0, 0x04, 0xF7}));
    // Stop reports false as well, since the port behind the connection is gone.
    EXPECT_FALSE(pInput->Stop());
    EXPECT_TRUE(device.m_aArrivals.empty());
    EXPECT_EQ(nDelivered, 0);
}

TEST(VirtualBackendTest, StoppedAndClosedInputsReceiveNothing)
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    CVirtualPort& port = backend.Plug("ZVK700 MIDI 1");
    int nFirst = 0;
    int nSecond = 0;
    auto pFirst = backend.OpenInput(0, [&](auto) { ++nFirst; });
    auto pSecond = backend.OpenInput(0, [&](auto) { ++nSecond; });
    EXPECT_EQ(port.OpenInputs(), 2);

    port.Send({0xF0, 0xF7});
    loop.RunFor(10ms);
    // A stopped input stays open until its object is destroyed, so it still counts in OpenInputs,
    // while the reset one does not.
    EXPECT_TRUE(pFirst->Stop());
    pSecond.reset();
    EXPECT_EQ(port.OpenInputs(), 1);
    port.Send({0xF0, 0xF7});
    loop.RunFor(10ms);

    EXPECT_EQ(nFirst, 1);
    EXPECT_EQ(nSecond, 1);
}

TEST(VirtualBackendTest, RealTimeRoundTripsThroughTheDriversKeepTheirOrder)
{
    CThreadScheduler scheduler;
    CEchoDevice device;
    CVirtualMidiBackend backend(scheduler);
    // Shorter than the 9-byte messages, so each echo comes back as 7 + 2 bytes and must be joined
    // in order.
    backend.Plug("ZVK700 MIDI 1", device, {.nChunkSize = 7});
    CSimLoop loop;
    CMMidiCtrl ctrl(loop, backend);
    ASSERT_EQ(ctrl.SetInPort(0), 0);
    ASSERT_EQ(ctrl.SetOutPort(0), 0);

    Bytes aExpected;
    for (std::uint8_t n = 0; n < 100; ++n) {
        // n and n ^ 0x55 make each message different, and both stay below 0x80 as SysEx data must:
        // 99 gives 0x63 and 0x36.
        const Bytes aMessage{0xF0, 0x41, n, static_cast<std::uint8_t>(n ^ 0x55), 0x10, 0x20, 0x30, 0x40, 0xF7};
        ctrl.SendSysEx(aMessage);
        aExpected.insert(aExpected.end(), aMessage.begin(), aMessage.end());
    }

    Bytes aReceived;
    // The echoes arrive in real time on another thread; the deadline turns a lost byte into a
    // failed comparison instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (aReceived.size() < aExpected.size() && std::chrono::steady_clock::now() < deadline) {
        const Bytes aMore = ReadAll(ctrl);
        aReceived.insert(aReceived.end(), aMore.begin(), aMore.end());
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(aReceived, aExpected);
    EXPECT_EQ(device.Messages().size(), 100u);
}

// The controller's port operations on the user-interface thread while the
// scheduler's thread keeps delivering input: a case for ThreadSanitizer.
TEST(VirtualBackendTest, PortOperationsWhileInputKeepsArrivingOnAnotherThread)
{
    CThreadScheduler scheduler;
    CVirtualMidiBackend backend(scheduler);
    CVirtualPort& port = backend.Plug("ZVK700 MIDI 1", {.latency = 0ms, .nChunkSize = 4});
    CSimLoop loop;
    CCommandCounter commands;
    loop.SetTarget(CLoop::ETarget::Engine, &commands);
    {
        CMMidiCtrl ctrl(loop, backend);
        ASSERT_EQ(ctrl.SetOutPort(0), 0);

        std::atomic<bool> bFeeding{true};
        // Until the join below, checks use EXPECT: a fatal ASSERT would return with the thread
        // still joinable, and destroying it would end the program.
        std::thread feeder([&] {
            const Bytes aMessage{0xF0, 0x41, 0x10, 0x00, 0x01, 0x02, 0x03, 0xF7};
            while (bFeeding) {
                port.Send(aMessage);
                std::this_thread::sleep_for(50us);
            }
        });
        // At least 400 rounds, and on until some input has got through: how
        // long a short sleep lasts differs between the systems.
        const auto arrived = [&] { return commands.Count(CMMidiInDrv::kDataArrivedCommand) > 0; };
        // The upper limit ends the loop after 40000 rounds, at least 8 s of sleeping, if nothing
        // ever arrives.
        for (int i = 0; i < 400 || (!arrived() && i < 40000); ++i) {
            // Five rounds form a cycle: open, close, reopen, suspend, resume. i % 5 == 3 is true
            // in the fourth and false in the fifth.
            switch (i % 5) {
            case 0:
                EXPECT_EQ(ctrl.SetInPort(0), 0);
                break;
            case 1:
                ctrl.ClosePorts();
                break;
            case 2:
                ctrl.ReopenPorts();
                EXPECT_EQ(ctrl.m_bInOpenFailed, 0);
                break;
            default:
                ctrl.SetSuspend(i % 5 == 3);
                break;
            }
            ReadAll(ctrl);
            loop.RunPending();
            std::this_thread::sleep_for(200us);
        }
        bFeeding = false;
        feeder.join();
        loop.RunPending();
        EXPECT_GT(commands.Count(CMMidiInDrv::kDataArrivedCommand), 0);

        // Receiving still works; pieces still in flight may come first.
        ctrl.SetSuspend(false);
        // Past 400 rounds the loop can end at any point of the cycle, so suspension and port are
        // set afresh.
        ASSERT_EQ(ctrl.SetInPort(0), 0);
        const Bytes aLast{0xF0, 0x7E, 0x7F, 0xF7};
        port.Send(aLast);
        Bytes aReceived;
        const auto endsWithLast = [&] {
            // Compares the tail backwards, as earlier pieces may stand in front; the size test
            // comes first so that std::equal does not run past the start of aReceived.
            return aReceived.size() >= aLast.size() && std::equal(aLast.rbegin(), aLast.rend(), aReceived.rbegin());
        };
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!endsWithLast() && std::chrono::steady_clock::now() < deadline) {
            const Bytes aMore = ReadAll(ctrl);
            aReceived.insert(aReceived.end(), aMore.begin(), aMore.end());
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(endsWithLast());
    }
    // commands is destroyed before loop, which would otherwise keep a dangling target.
    loop.SetTarget(CLoop::ETarget::Engine, nullptr);
}

TEST(ThreadSchedulerTest, RunsWorkByDueTimeAndInGivenOrderAtTheSameTime)
{
    std::mutex mutex;
    std::vector<int> anOrder;
    std::atomic<int> nDone{0};
    {
        // The scheduler is destroyed before anOrder is read, so the comparison needs no lock.
        CThreadScheduler scheduler;
        auto record = [&](int n) {
            // n is copied because the parameter is gone when the work runs; the shared state is
            // captured by reference and outlives the scheduler.
            return [&, n] {
                std::lock_guard lock(mutex);
                anOrder.push_back(n);
                ++nDone;
            };
        };
        // Given first but due third, so the due time and not the call must decide; the two with 0
        // ms must keep the order of the calls.
        scheduler.RunAfter(30ms, record(3));
        scheduler.RunAfter(0ms, record(1));
        scheduler.RunAfter(0ms, record(2));
        // Work that gives more work.
        scheduler.RunAfter(40ms, [&, record] { scheduler.RunAfter(0ms, record(4)); });
        // Due long after the test: it has to be dropped with the scheduler, or 99 would appear in
        // the result.
        scheduler.RunAfter(1h, record(99));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (nDone < 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(anOrder, (std::vector<int>{1, 2, 3, 4}));
}

// Both stand in for a system's thread, which no exception may end.
TEST(ThreadSchedulerTest, WorkAndInputCallbacksThatThrowAreDroppedAndTheThreadGoesOn)
{
    // Declared before the scheduler, because work on its thread writes to them.
    std::atomic<int> nDelivered{0};
    std::atomic<bool> bLaterWorkRan{false};
    CThreadScheduler scheduler;
    CVirtualMidiBackend backend(scheduler);
    CVirtualPort& port = backend.Plug("ZVK700 MIDI 1");
    auto pInput = backend.OpenInput(0, [&](std::span<const std::uint8_t> data) {
        // The first message is refused and the second has to be counted, so an exception costs one
        // delivery, not the input.
        if (data[1] == 0x01)
            throw std::runtime_error("refused");
        ++nDelivered;
    });

    scheduler.RunAfter(0ms, [] { throw std::runtime_error("failed"); });
    // Due after the throwing work, so it runs only if the thread survived.
    scheduler.RunAfter(1ms, [&] { bLaterWorkRan = true; });
    port.Send({0xF0, 0x01, 0xF7});
    port.Send({0xF0, 0x02, 0xF7});

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((!bLaterWorkRan || nDelivered < 1) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(bLaterWorkRan);
    EXPECT_EQ(nDelivered, 1);
}

}  // namespace
