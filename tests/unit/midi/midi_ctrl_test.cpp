/*
 * Drives a CMMidiCtrl against a virtual MIDI backend and checks what reaches the port, what the
 * controller reads back and how long closing and reopening take. Backend and controller share one
 * simulated loop, so latencies and pauses can be compared exactly. Input travels from the port
 * through the loop into a queue and is announced by a command, which the counter set as engine
 * target records, so a test has to run the loop before it reads. Output is at the virtual port as
 * soon as SendSysEx returns.
 */
#include "midi_test_support.h"

#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_ctrl.h"
#include "midi/midi_in_drv.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const Bytes kRequest{0xF0, 0x41, 0x10, 0x00, 0xF7};
const Bytes kReply{0xF0, 0x41, 0x10, 0x01, 0x02, 0xF7};

class MidiCtrlTest : public ::testing::Test {
protected:
    MidiCtrlTest() { m_loop.SetTarget(CLoop::ETarget::Engine, &m_commands); }
    // The counter is destroyed before the loop, since members go in reverse order, so the loop
    // must not keep its address.
    ~MidiCtrlTest() override { m_loop.SetTarget(CLoop::ETarget::Engine, nullptr); }

    // Measures on the loop's own clock, so the result is the simulated time that the action spends
    // waiting, and 0ms means that it did not wait.
    std::chrono::milliseconds TimeOf(const std::function<void()>& action)
    {
        const auto start = m_loop.Now();
        action();
        return m_loop.Now() - start;
    }

    CSimLoop m_loop;
    CCommandCounter m_commands;
    CVirtualMidiBackend m_backend{m_loop};
};

TEST_F(MidiCtrlTest, WithoutDriversNothingIsSentOrReadAndNothingPauses)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);

    // Both indexes start at 1 although no port was chosen, so an index alone does not show that a
    // driver exists.
    EXPECT_EQ(ctrl.m_nInPort, 1);
    EXPECT_EQ(ctrl.m_nOutPort, 1);
    // The result is 0 with no output driver as well, so it does not tell whether a message went
    // out.
    EXPECT_EQ(ctrl.SendSysEx(kRequest), 0);
    EXPECT_EQ(ctrl.ReadByte(), -1);
    EXPECT_EQ(TimeOf([&] { ctrl.ClosePorts(); }), 0ms);
    EXPECT_EQ(TimeOf([&] { ctrl.ReopenPorts(); }), 0ms);
    m_loop.RunFor(10ms);
    EXPECT_TRUE(port.Received().empty());
    EXPECT_EQ(ctrl.m_bInOpenFailed, 0);
    EXPECT_EQ(ctrl.m_bOutOpenFailed, 0);
}

TEST_F(MidiCtrlTest, RequestReachesTheDeviceAndTheReplyIsQueuedAndAnnounced)
{
    CEchoDevice device;
    m_backend.Plug("ZVK700 MIDI 1", device, {.latency = 2ms});
    CMMidiCtrl ctrl(m_loop, m_backend);

    EXPECT_EQ(ctrl.SetInPort(0), 0);
    EXPECT_EQ(ctrl.SetOutPort(0), 0);
    EXPECT_EQ(ctrl.SendSysEx(kReply), 0);
    m_loop.RunFor(10ms);

    EXPECT_EQ(device.Messages(), std::vector<Bytes>{kReply});
    // One command stands for the whole reply of six bytes, so a reader has to read until -1
    // instead of one byte per command.
    EXPECT_EQ(m_commands.Count(CMMidiInDrv::kDataArrivedCommand), 1);
    EXPECT_EQ(ReadAll(ctrl), kReply);
    EXPECT_EQ(ctrl.ReadByte(), -1);
}

TEST_F(MidiCtrlTest, IndexWithoutPortFailsAndKeepsTheIndex)
{
    m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);

    EXPECT_EQ(ctrl.SetInPort(1), 1);
    EXPECT_EQ(ctrl.SetOutPort(1), 1);
    EXPECT_EQ(ctrl.m_nInPort, 1);
    EXPECT_EQ(ctrl.m_nOutPort, 1);
    EXPECT_EQ(ctrl.m_bInOpenFailed, 1);
    EXPECT_EQ(ctrl.m_bOutOpenFailed, 1);
    EXPECT_EQ(ctrl.ReadByte(), -1);
    EXPECT_EQ(ctrl.SendSysEx(kRequest), 0);

    // A failed driver stays in place; a good index replaces it.
    EXPECT_EQ(ctrl.SetInPort(0), 0);
    EXPECT_EQ(ctrl.m_bInOpenFailed, 0);
}

TEST_F(MidiCtrlTest, ClosePortsKeepsQueuedBytesAndReceivesNothingUntilReopened)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);
    ctrl.SetInPort(0);
    ctrl.SetOutPort(0);

    port.Send(kRequest);
    m_loop.RunFor(10ms);
    ctrl.ClosePorts();
    port.Send(kReply);
    ctrl.SendSysEx(kRequest);
    m_loop.RunFor(10ms);

    EXPECT_EQ(ReadAll(ctrl), kRequest);
    EXPECT_TRUE(port.Received().empty());

    // Reopening uses the indexes set earlier; no new SetInPort or SetOutPort is needed.
    ctrl.ReopenPorts();
    EXPECT_EQ(ctrl.m_bInOpenFailed, 0);
    EXPECT_EQ(ctrl.m_bOutOpenFailed, 0);
    port.Send(kReply);
    ctrl.SendSysEx(kRequest);
    m_loop.RunFor(10ms);
    EXPECT_EQ(ReadAll(ctrl), kReply);
    EXPECT_EQ(port.Received(), std::vector<Bytes>{kRequest});
}

TEST_F(MidiCtrlTest, ClosePortsAndReopenPortsPauseOnlyWhereADriverExists)
{
    struct SCase {
        bool bIn;
        bool bOut;
        std::chrono::milliseconds close;
        std::chrono::milliseconds reopen;
    };
    // Closing an input port takes its three stops of 100 ms each.
    const SCase aCases[] = {
        {false, false, 0ms, 0ms},
        {true, false, 400ms, 100ms},
        {false, true, 100ms, 100ms},
        {true, true, 500ms, 200ms},
    };
    m_backend.Plug("ZVK700 MIDI 1");
    for (const SCase& c : aCases) {
        SCOPED_TRACE(::testing::Message() << "in " << c.bIn << " out " << c.bOut);
        CMMidiCtrl ctrl(m_loop, m_backend);
        if (c.bIn)
            ctrl.SetInPort(0);
        if (c.bOut)
            ctrl.SetOutPort(0);
        EXPECT_EQ(TimeOf([&] { ctrl.ClosePorts(); }), c.close);
        EXPECT_EQ(TimeOf([&] { ctrl.ReopenPorts(); }), c.reopen);
    }
}

TEST_F(MidiCtrlTest, ReopenAfterUnplugFailsBothPorts)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);
    ctrl.SetInPort(0);
    ctrl.SetOutPort(0);

    port.Unplug();
    // The gone input port is only closed, without its stops.
    EXPECT_EQ(TimeOf([&] { ctrl.ClosePorts(); }), 200ms);
    ctrl.ReopenPorts();

    EXPECT_EQ(ctrl.m_bInOpenFailed, 1);
    EXPECT_EQ(ctrl.m_bOutOpenFailed, 1);

    // The new port takes index 0 again, so the same controller recovers by ReopenPorts alone.
    m_backend.Plug("ZVK700 MIDI 1");
    ctrl.ReopenPorts();
    EXPECT_EQ(ctrl.m_bInOpenFailed, 0);
    EXPECT_EQ(ctrl.m_bOutOpenFailed, 0);
}

TEST_F(MidiCtrlTest, SuspendDropsTrafficAndANewDriverClearsOnlyItsOwnFlag)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);
    ctrl.SetInPort(0);
    ctrl.SetOutPort(0);
    ctrl.SetSuspend(true);

    port.Send(kReply);
    ctrl.SendSysEx(kRequest);
    m_loop.RunFor(10ms);
    EXPECT_EQ(ctrl.ReadByte(), -1);
    EXPECT_EQ(m_commands.Count(CMMidiInDrv::kDataArrivedCommand), 0);
    EXPECT_TRUE(port.Received().empty());

    // A new input driver receives again; output stays muted.
    ctrl.SetInPort(0);
    port.Send(kReply);
    ctrl.SendSysEx(kRequest);
    m_loop.RunFor(10ms);
    EXPECT_EQ(ReadAll(ctrl), kReply);
    EXPECT_TRUE(port.Received().empty());

    ctrl.SetOutPort(0);
    ctrl.SendSysEx(kRequest);
    EXPECT_EQ(port.Received(), std::vector<Bytes>{kRequest});

    ctrl.SetSuspend(true);
    ctrl.SetSuspend(false);
    port.Send(kReply);
    ctrl.SendSysEx(kRequest);
    m_loop.RunFor(10ms);
    EXPECT_EQ(ReadAll(ctrl), kReply);
    // One message from after SetOutPort and one from after the suspend; the two muted ones were
    // not kept for later.
    EXPECT_EQ(port.Received().size(), 2u);
}

TEST_F(MidiCtrlTest, SettingTheSameInputAgainReopensItWithAnEmptyQueue)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);
    ctrl.SetInPort(0);
    port.Send(kRequest);
    m_loop.RunFor(10ms);

    // A new SetInPort empties the queue, unlike ClosePorts, which keeps unread bytes.
    EXPECT_EQ(ctrl.SetInPort(0), 0);
    EXPECT_EQ(ctrl.ReadByte(), -1);
    EXPECT_EQ(port.OpenInputs(), 1);

    port.Send(kReply);
    m_loop.RunFor(10ms);
    EXPECT_EQ(ReadAll(ctrl), kReply);
}

TEST_F(MidiCtrlTest, MapperOrPortZeroWhenThereIsNoMapper)
{
    CVirtualPort& first = m_backend.Plug("ZVK700 MIDI 1");
    {
        CMMidiCtrl ctrl(m_loop, m_backend);
        // Index -1 asks for the mapper; with none plugged the message goes to port 0, yet the
        // stored index stays -1.
        EXPECT_EQ(ctrl.SetOutPort(-1), 0);
        EXPECT_EQ(ctrl.m_nOutPort, -1);
        ctrl.SendSysEx(kRequest);
        EXPECT_EQ(first.Received(), std::vector<Bytes>{kRequest});
    }
    CVirtualPort& mapper = m_backend.PlugMapper("Default MIDI output");
    CMMidiCtrl ctrl(m_loop, m_backend);
    EXPECT_EQ(ctrl.SetOutPort(-1), 0);
    ctrl.SendSysEx(kReply);
    EXPECT_EQ(mapper.Received(), std::vector<Bytes>{kReply});
    EXPECT_EQ(first.Received().size(), 1u);
}

TEST_F(MidiCtrlTest, AFailedSendSilencesThePortUntilItIsOpenedAgain)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);
    ctrl.SetOutPort(0);

    // Only one send is refused, so the port would take the second message; its absence shows that
    // the driver itself stopped sending.
    port.RefuseSends(1);
    ctrl.SendSysEx(kRequest);
    ctrl.SendSysEx(kReply);
    EXPECT_TRUE(port.Received().empty());

    ctrl.ClosePorts();
    ctrl.ReopenPorts();
    ctrl.SendSysEx(kReply);
    EXPECT_EQ(port.Received(), std::vector<Bytes>{kReply});

    port.RefuseSends(1);
    ctrl.SendSysEx(kRequest);
    // Choosing the port again also ends the silence, without a close and reopen; the refused
    // request is not sent again.
    ctrl.SetOutPort(0);
    ctrl.SendSysEx(kRequest);
    EXPECT_EQ(port.Received(), (std::vector<Bytes>{kReply, kRequest}));
}

TEST_F(MidiCtrlTest, MessagesUpToTheBufferSizeGoOutAndLongerOnesAreDropped)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiCtrl ctrl(m_loop, m_backend);
    ctrl.SetOutPort(0);

    // Exactly 4096 bytes, start and end bytes included, is the longest message that goes out.
    Bytes aFull(4096, 0x11);
    aFull.front() = 0xF0;
    aFull.back() = 0xF7;
    Bytes aTooLong(4097, 0x22);
    aTooLong.front() = 0xF0;
    aTooLong.back() = 0xF7;

    ctrl.SendSysEx(aFull);
    ctrl.SendSysEx(aTooLong);
    // A message dropped for its length does not silence the port as a refused send does.
    ctrl.SendSysEx(kRequest);
    EXPECT_EQ(port.Received(), (std::vector<Bytes>{aFull, kRequest}));
}

TEST_F(MidiCtrlTest, DestroyingTheControllerClosesBothPorts)
{
    CEchoDevice device;
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1", device);
    {
        CMMidiCtrl ctrl(m_loop, m_backend);
        ctrl.SetInPort(0);
        ctrl.SetOutPort(0);
        ctrl.SendSysEx(kRequest);
        EXPECT_EQ(port.OpenInputs(), 1);
    }
    EXPECT_EQ(port.OpenInputs(), 0);
    // The echo of the last request came while the input port was closing.
    m_loop.RunFor(10ms);
    EXPECT_EQ(m_commands.Count(CMMidiInDrv::kDataArrivedCommand), 0);
}

}  // namespace
