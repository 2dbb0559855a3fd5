/*
 * Tests CMMidiInDrv alone, from opening a virtual port to popping bytes from its queue. SysEx data
 * sent by a port is delivered while the simulated loop runs, put in the queue and, unless the
 * driver is paused, announced to the engine target by a command for each delivered piece. Open and
 * Close wait on the same loop, so events scheduled before the call can happen in the middle of it,
 * and their durations are exact. The pause, the run state and the queue's fill level are reached
 * through static functions of the class, not through one object.
 */
#include "midi_test_support.h"

#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_in_drv.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

class MidiInDrvTest : public ::testing::Test {
protected:
    MidiInDrvTest() { m_loop.SetTarget(CLoop::ETarget::Engine, &m_commands); }
    ~MidiInDrvTest() override { m_loop.SetTarget(CLoop::ETarget::Engine, nullptr); }

    // Pops until the queue is empty, so a second call returns only what arrived since the first.
    static Bytes Drain(CMMidiInDrv& drv)
    {
        Bytes aBytes;
        int nByte = 0;
        while (drv.PopByte(nByte))
            aBytes.push_back(static_cast<std::uint8_t>(nByte));
        return aBytes;
    }

    int Arrivals() const { return m_commands.Count(CMMidiInDrv::kDataArrivedCommand); }

    CSimLoop m_loop;
    CCommandCounter m_commands;
    CVirtualMidiBackend m_backend{m_loop};
};

TEST_F(MidiInDrvTest, ShortMessagesAreNeverQueuedNorAnnounced)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiInDrv drv(m_loop, m_backend);
    ASSERT_TRUE(drv.Open(0));

    const Bytes aShort[] = {{0x90, 0x40, 0x7F}, {0xFE}, {0xF8}, {0xB0, 0x07, 0x64}, {0xF2, 0x00, 0x10}};
    for (const Bytes& message : aShort)
        port.Send(message);
    m_loop.RunFor(10ms);
    EXPECT_TRUE(Drain(drv).empty());
    EXPECT_EQ(Arrivals(), 0);

    port.Send({0xF0, 0x7E, 0xF7});
    m_loop.RunFor(10ms);
    EXPECT_EQ(Drain(drv), (Bytes{0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(Arrivals(), 1);
}

TEST_F(MidiInDrvTest, EachDeliveredPieceIsAnnouncedOnceAndBytesStayInOrder)
{
    // 600 bytes in pieces of up to 256 arrive as 256, 256 and 88, hence the three commands below.
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1", {.nChunkSize = 256});
    CMMidiInDrv drv(m_loop, m_backend);
    ASSERT_TRUE(drv.Open(0));

    Bytes aMessage(600);
    // Values stay below 0x80 because a higher byte inside a SysEx message would be a status byte.
    for (std::size_t i = 0; i < aMessage.size(); ++i)
        aMessage[i] = static_cast<std::uint8_t>(i % 0x80);
    aMessage.front() = 0xF0;
    aMessage.back() = 0xF7;
    port.Send(aMessage);
    m_loop.RunFor(10ms);

    EXPECT_EQ(Arrivals(), 3);
    EXPECT_EQ(Drain(drv), aMessage);
}

TEST_F(MidiInDrvTest, OverrunLosesEveryUnreadByteAndReceivingGoesOn)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiInDrv drv(m_loop, m_backend);
    ASSERT_TRUE(drv.Open(0));

    // One byte less than the buffer size is the most the queue can hold unread, and the missing
    // 0xF7 leaves the message open for the next send.
    Bytes aFill(CMMidiInDrv::s_nBufferSize - 1, 0x55);
    aFill.front() = 0xF0;
    port.Send(aFill);
    m_loop.RunFor(10ms);
    ASSERT_EQ(CMMidiInDrv::QueuedBytes(), CMMidiInDrv::s_nBufferSize - 1);

    // This byte finds no room: the queue is emptied and the byte itself is lost too, yet its
    // arrival is announced, so a reader must cope with a command and nothing to read.
    port.Send({0xF7});
    m_loop.RunFor(10ms);
    EXPECT_EQ(CMMidiInDrv::QueuedBytes(), 0u);
    int nByte = 0;
    EXPECT_FALSE(drv.PopByte(nByte));
    EXPECT_EQ(Arrivals(), 2);

    port.Send({0xF0, 0x01, 0xF7});
    m_loop.RunFor(10ms);
    EXPECT_EQ(Drain(drv), (Bytes{0xF0, 0x01, 0xF7}));
}

TEST_F(MidiInDrvTest, WhilePausedSysExIsDroppedWithoutNotice)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiInDrv drv(m_loop, m_backend);
    ASSERT_TRUE(drv.Open(0));

    CMMidiInDrv::SetPause(true);
    for (std::uint8_t n = 1; n <= 3; ++n)
        port.Send({0xF0, n, 0xF7});
    m_loop.RunFor(10ms);
    EXPECT_TRUE(Drain(drv).empty());
    EXPECT_EQ(Arrivals(), 0);

    CMMidiInDrv::SetPause(false);
    port.Send({0xF0, 0x04, 0xF7});
    m_loop.RunFor(10ms);
    EXPECT_EQ(Drain(drv), (Bytes{0xF0, 0x04, 0xF7}));
}

TEST_F(MidiInDrvTest, CloseStopsAListedPortAndOnlyClosesAGoneOne)
{
    enum class EPlug { Listed, Unplugged, ReplacedBySameName };
    struct SCase {
        EPlug ePlug;
        std::chrono::milliseconds duration;
    };
    const SCase aCases[] = {
        {EPlug::Listed, 300ms},
        {EPlug::Unplugged, 0ms},
        // The name is listed again, but the device behind the open port is gone.
        {EPlug::ReplacedBySameName, 0ms},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(static_cast<int>(c.ePlug));
        CVirtualMidiBackend backend(m_loop);
        CVirtualPort& port = backend.Plug("ZVK700 MIDI 1");
        CMMidiInDrv drv(m_loop, backend);
        ASSERT_TRUE(drv.Open(0));
        EXPECT_EQ(CMMidiInDrv::RunState(), CMMidiInDrv::ERunState::Running);
        EXPECT_EQ(drv.PortName(), "ZVK700 MIDI 1");
        if (c.ePlug != EPlug::Listed)
            port.Unplug();
        if (c.ePlug == EPlug::ReplacedBySameName)
            backend.Plug("ZVK700 MIDI 1");

        const auto start = m_loop.Now();
        EXPECT_TRUE(drv.Close());
        EXPECT_EQ(m_loop.Now() - start, c.duration);
        EXPECT_EQ(port.OpenInputs(), 0);
        // Close leaves the state at Closing, not at the Idle of a driver never opened.
        EXPECT_EQ(CMMidiInDrv::RunState(), CMMidiInDrv::ERunState::Closing);
        EXPECT_EQ(drv.PortName(), "");
    }
}

TEST_F(MidiInDrvTest, ThePortNameIsTheOpenedOnesWhenTheListChangesWhileWaitingForConfirmation)
{
    CVirtualMidiBackend backend(m_loop);
    CVirtualPort& keyboard = backend.Plug("Keyboard", {.confirmDelay = 50ms});
    backend.Plug("ZVK700 MIDI 1", {.confirmDelay = 50ms});
    // Set up before Open, which runs the loop while it waits 50 ms. At 10 ms port 0 vanishes and
    // port 1 moves to index 0, so looking the name up by the old index after the wait would miss
    // it.
    m_loop.RunAfter(10ms, [&] { keyboard.Unplug(); });

    CMMidiInDrv drv(m_loop, backend);
    ASSERT_TRUE(drv.Open(1));
    EXPECT_EQ(drv.PortName(), "ZVK700 MIDI 1");
    EXPECT_EQ(CMMidiInDrv::RunState(), CMMidiInDrv::ERunState::Running);
}

TEST_F(MidiInDrvTest, CloseWithNothingOpenSucceedsAtOnce)
{
    CMMidiInDrv drv(m_loop, m_backend);
    EXPECT_EQ(CMMidiInDrv::RunState(), CMMidiInDrv::ERunState::Idle);
    const auto start = m_loop.Now();
    EXPECT_TRUE(drv.Close());
    EXPECT_EQ(m_loop.Now(), start);
    EXPECT_FALSE(drv.Open(0));
}

TEST_F(MidiInDrvTest, DataArrivingAfterTheFirstStopIsDropped)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiInDrv drv(m_loop, m_backend);
    ASSERT_TRUE(drv.Open(0));

    // The delivery falls 50 ms into a Close that takes 300 ms, after its first stop, and must
    // neither be queued nor announced.
    port.Send({0xF0, 0x01, 0xF7}, 50ms);
    ASSERT_TRUE(drv.Close());
    m_loop.RunFor(10ms);
    EXPECT_EQ(CMMidiInDrv::QueuedBytes(), 0u);
    EXPECT_EQ(Arrivals(), 0);
}

TEST_F(MidiInDrvTest, OpenAndCloseWaitUpToASecondForTheSystemsConfirmation)
{
    struct SCase {
        std::optional<std::chrono::milliseconds> confirmDelay;
        bool bConfirmed;
        std::chrono::milliseconds openDuration;
    };
    // A confirmation after exactly 1000 ms still counts; the wait gives up one step later, at 1001
    // ms, when none comes.
    const SCase aCases[] = {
        {0ms, true, 0ms},
        {50ms, true, 50ms},
        {1000ms, true, 1000ms},
        {std::nullopt, false, 1001ms},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.confirmDelay.value_or(-1ms).count());
        CVirtualMidiBackend backend(m_loop);
        CVirtualPort& port = backend.Plug("ZVK700 MIDI 1", {.confirmDelay = c.confirmDelay});
        CMMidiInDrv drv(m_loop, backend);

        auto start = m_loop.Now();
        EXPECT_EQ(drv.Open(0), c.bConfirmed);
        EXPECT_EQ(m_loop.Now() - start, c.openDuration);
        EXPECT_EQ(port.OpenInputs(), 1);

        // An unconfirmed open leaves the port for Close, which is not
        // confirmed either; the port is closed all the same.
        start = m_loop.Now();
        EXPECT_EQ(drv.Close(), c.bConfirmed);
        EXPECT_EQ(port.OpenInputs(), 0);
        // The first Close gave the port up even when it was not confirmed, so the second has
        // nothing open and succeeds.
        EXPECT_TRUE(drv.Close());
        m_loop.RunFor(2s);
    }
}

TEST_F(MidiInDrvTest, ReopeningTheDriverKeepsTheQueue)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiInDrv drv(m_loop, m_backend);
    ASSERT_TRUE(drv.Open(0));
    port.Send({0xF0, 0x01, 0xF7});
    m_loop.RunFor(10ms);

    // Opening again closes the old input, as the single open input below shows, but unread bytes
    // stay in front of the new ones.
    ASSERT_TRUE(drv.Open(0));
    port.Send({0xF0, 0x02, 0xF7});
    m_loop.RunFor(10ms);
    EXPECT_EQ(Drain(drv), (Bytes{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}));
    EXPECT_EQ(port.OpenInputs(), 1);
}

}  // namespace
