/*
 * Checks the time that a modelled link adds to messages between a port and a device. A message
 * given to the model reaches the echo device after its byte time, the device answers at once, and
 * the reply travels back through the model to the port end. Both ends take their times from the
 * same simulated loop, so the expected milliseconds can be worked out from size and rate.
 */
#include "emulator/link_model.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Answers every message with one of the given size, and records when messages arrive.
class CEchoDevice final : public CVirtualDevice {
public:
    CEchoDevice(const CSimLoop& loop, std::size_t nReplySize) : m_loop(loop), m_nReplySize(nReplySize) {}
    void Attach(CVirtualDeviceLink& link) override { m_pLink = &link; }
    void OnMessage(std::span<const std::uint8_t>) override
    {
        arrivals.push_back(m_loop.Now());
        m_pLink->Send(std::vector<std::uint8_t>(m_nReplySize, 0));
    }
    std::vector<std::chrono::milliseconds> arrivals;

private:
    const CSimLoop& m_loop;
    std::size_t m_nReplySize;
    // Set by Attach and used in OnMessage without a check, so the device must be attached before a
    // message arrives.
    CVirtualDeviceLink* m_pLink = nullptr;
};

// Stands for the port: passes messages on at once and records replies.
class CPortEnd final : public CVirtualDeviceLink {
public:
    explicit CPortEnd(const CSimLoop& loop) : m_loop(loop) {}
    void Send(std::vector<std::uint8_t>, std::chrono::milliseconds extraDelay) override
    {
        // A reply may be handed over early with the rest of its travel time as a delay. Adding the
        // two gives the moment it would arrive.
        replies.push_back(m_loop.Now() + extraDelay);
    }
    void Unplug() override {}
    std::vector<std::chrono::milliseconds> replies;

private:
    const CSimLoop& m_loop;
};

}  // namespace

TEST(LinkModel, EachDirectionTakesItsBytesAtTheByteRate)
{
    CSimLoop loop;
    CEchoDevice device(loop, 2000);
    CPortEnd port(loop);
    CLinkModelDevice link(device, loop, {.nBytesPerSecond = 100'000});
    link.Attach(port);

    link.OnMessage(std::vector<std::uint8_t>(3000, 0));
    loop.RunFor(1s);
    ASSERT_EQ(device.arrivals.size(), 1u);
    EXPECT_EQ(device.arrivals[0], 30ms) << "3000 bytes at 100 kB/s";
    ASSERT_EQ(port.replies.size(), 1u);
    EXPECT_EQ(port.replies[0], 30ms + 20ms) << "the reply's 2000 bytes follow";
}

TEST(LinkModel, ShortMessagesAddUpToTheirExactByteTime)
{
    CSimLoop loop;
    CEchoDevice device(loop, 8);
    CPortEnd port(loop);
    CLinkModelDevice link(device, loop, {.nBytesPerSecond = 64'000});
    link.Attach(port);
    // 8 bytes take 0.125 ms: a thousand of them 125 ms, not a thousand whole milliseconds.
    for (int i = 0; i < 1000; ++i) {
        // One message leaves per millisecond and needs only an eighth of it, so fractions must
        // carry over from one message to the next. Rounding each one up would make the total 1000
        // ms, and rounding each down would make it 0.
        link.OnMessage(std::vector<std::uint8_t>(8, 0));
        loop.RunFor(1ms);
    }
    loop.RunFor(1s);
    ASSERT_EQ(device.arrivals.size(), 1000u);
    std::chrono::milliseconds delays{0};
    // Message i was sent at i ms, so the difference is its own delay. Arrivals are whole
    // milliseconds; a sum of 125 comes about, for example, when one message in eight is 1 ms late.
    for (std::size_t i = 0; i < 1000; ++i)
        delays += device.arrivals[i] - std::chrono::milliseconds(i);
    EXPECT_NEAR(static_cast<double>(delays.count()), 125.0, 1.0);
}

TEST(LinkModel, NothingReachesADeviceAfterTheModelIsGone)
{
    CSimLoop loop;
    CEchoDevice device(loop, 8);
    CPortEnd port(loop);
    {
        // 100 bytes at 1000 bytes a second need 100 ms, but the model is destroyed at the end of
        // this block, before the loop runs at all. Its pending delivery must go with it, or the
        // run below would still bring it to the device.
        CLinkModelDevice link(device, loop, {.nBytesPerSecond = 1000});
        link.Attach(port);
        link.OnMessage(std::vector<std::uint8_t>(100, 0));
    }
    loop.RunFor(1s);
    EXPECT_TRUE(device.arrivals.empty());
}
