/*
 * Checks the MIDI output driver against a simulated backend: which port it opens, what it reports
 * about itself and what reaches the port. Tests plug their ports first, open the driver and read
 * the port's received messages right after Send, without running the loop. The fixture declares
 * the loop before the backend, which is built on it and so goes away first.
 */
#include "midi_test_support.h"

#include "midi/backends/virtual/virtual_backend.h"
#include "midi/midi_out_drv.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

namespace {

const Bytes kMessage{0xF0, 0x41, 0x10, 0x00, 0xF7};

class MidiOutDrvTest : public ::testing::Test {
protected:
    CSimLoop m_loop;
    CVirtualMidiBackend m_backend{m_loop};
};

TEST_F(MidiOutDrvTest, MapperOpensTheMapperOrFallsBackToPortZero)
{
    m_backend.Plug("ZVK700 MIDI 1");
    CVirtualPort& second = m_backend.Plug("ZVK700 MIDI 2");
    {
        CMMidiOutDrv drv(m_backend);
        // Opening port 1 first shows that -1 then falls back to port 0, not to the port used last.
        drv.Open(1);
        drv.Close();
        ASSERT_TRUE(drv.Open(-1));
        EXPECT_EQ(drv.Device(), 0);
        EXPECT_EQ(drv.PortName(), "ZVK700 MIDI 1");
    }
    CVirtualPort& mapper = m_backend.PlugMapper("Default MIDI output");
    CMMidiOutDrv drv(m_backend);
    ASSERT_TRUE(drv.Open(-1));
    EXPECT_EQ(drv.Device(), -1);
    EXPECT_EQ(drv.PortName(), "Default MIDI output");
    drv.Send(kMessage);
    EXPECT_EQ(mapper.Received(), std::vector<Bytes>{kMessage});
    EXPECT_TRUE(second.Received().empty());
}

TEST_F(MidiOutDrvTest, NothingIsSentWithoutAnOpenPort)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiOutDrv drv(m_backend);
    drv.Close();
    EXPECT_EQ(drv.Device(), 0);
    EXPECT_EQ(drv.PortName(), "");
    drv.Send(kMessage);

    EXPECT_FALSE(drv.Open(3));
    drv.Send(kMessage);

    ASSERT_TRUE(drv.Open(0));
    drv.Close();
    drv.Send(kMessage);
    EXPECT_TRUE(port.Received().empty());
}

TEST_F(MidiOutDrvTest, MessagesGoOutInTheOrderOfTheCalls)
{
    CVirtualPort& port = m_backend.Plug("ZVK700 MIDI 1");
    CMMidiOutDrv drv(m_backend);
    ASSERT_TRUE(drv.Open(0));
    // The caller reuses one buffer for every message, as the engine does.
    Bytes aBuffer = kMessage;
    std::vector<Bytes> aSent;
    for (std::uint8_t n = 0; n < 5; ++n) {
        // Changed in place after the previous Send: had the port kept a view of this buffer, it
        // would report 4 in all five messages instead of 0 to 4.
        aBuffer[3] = n;
        drv.Send(aBuffer);
        aSent.push_back(aBuffer);
    }
    EXPECT_EQ(port.Received(), aSent);
}

}  // namespace
