/*
 * Drives the assembler one byte at a time and checks which whole messages come out, F0 and F7
 * included. The fixture holds one assembler over a 12-byte buffer, and its state lasts from one
 * Deliver call to the next within a test, which is how split, cut off and overlong messages are
 * played through.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "protocol/sysex_assembler.h"
#include "protocol/sysex_codec.h"

namespace {

class SysExAssemblerTest : public testing::Test {
protected:
    // Feeds one delivery and returns the messages it completed.
    std::vector<CBytes> Deliver(const CBytes& bytes)
    {
        std::vector<CBytes> messages;
        for (std::uint8_t b : bytes) {
            // The bytes are copied out at once, so the result does not depend on what later pushes
            // do to the assembler.
            if (const auto message = m_assembler.Push(b))
                messages.emplace_back(message->begin(), message->end());
        }
        return messages;
    }

    // Declared before the assembler that is built on it, because members are initialized in the
    // order of their declaration.
    std::array<std::uint8_t, 12> m_aBuffer{};
    CSysExAssembler m_assembler{m_aBuffer};
};

const CBytes kFirst{0xF0, 0x43, 0x50, 0x03, 0x00, 0x00, 0x40, 0xF7};
const CBytes kSecond{0xF0, 0x43, 0x50, 0x03, 0x00, 0x03, 0x40, 0x01, 0xF7};

TEST_F(SysExAssemblerTest, TwoMessagesInOneDeliveryComeOutInOrder)
{
    CBytes both = kFirst;
    both.insert(both.end(), kSecond.begin(), kSecond.end());
    // The outer parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(Deliver(both), (std::vector<CBytes>{kFirst, kSecond}));
}

TEST_F(SysExAssemblerTest, MessageSplitAcrossDeliveriesIsKept)
{
    EXPECT_TRUE(Deliver({0xF0, 0x43, 0x50}).empty());
    EXPECT_TRUE(Deliver({0x03, 0x00, 0x03}).empty());
    EXPECT_EQ(Deliver({0x40, 0x01, 0xF7}), std::vector<CBytes>{kSecond});
}

TEST_F(SysExAssemblerTest, LostEndDoesNotSwallowTheNextMessage)
{
    CBytes bytes{0xF0, 0x43, 0x50, 0x03, 0x00, 0x03};
    // The F0 that opens kFirst has to discard the six bytes already held.
    bytes.insert(bytes.end(), kFirst.begin(), kFirst.end());
    EXPECT_EQ(Deliver(bytes), std::vector<CBytes>{kFirst});
}

TEST_F(SysExAssemblerTest, BytesOutsideMessagesAreDropped)
{
    // An F7 with no F0 before it ends nothing, here and again between the two messages.
    CBytes bytes{0x01, 0xF7, 0x7F};
    bytes.insert(bytes.end(), kFirst.begin(), kFirst.end());
    bytes.insert(bytes.end(), {0x90, 0x3C, 0x7F, 0xF7});
    bytes.insert(bytes.end(), kSecond.begin(), kSecond.end());
    EXPECT_EQ(Deliver(bytes), (std::vector<CBytes>{kFirst, kSecond}));
}

TEST_F(SysExAssemblerTest, OverlongMessageIsDroppedWholeAndTheNextOneArrives)
{
    // F0, ten data bytes and F7 fill the 12-byte buffer exactly; the message below has one data
    // byte more, 13 in all.
    const CBytes exact{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7};
    EXPECT_EQ(Deliver(exact), std::vector<CBytes>{exact});

    CBytes overlong{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xF7};
    overlong.insert(overlong.end(), kFirst.begin(), kFirst.end());
    EXPECT_EQ(Deliver(overlong), std::vector<CBytes>{kFirst});
}

TEST_F(SysExAssemblerTest, ResetForgetsAPartialMessage)
{
    Deliver({0xF0, 0x43, 0x50});
    m_assembler.Reset();
    // These five bytes would complete kFirst if the three before the reset were still held.
    EXPECT_TRUE(Deliver({0x03, 0x00, 0x00, 0x40, 0xF7}).empty());
    EXPECT_EQ(Deliver(kFirst), std::vector<CBytes>{kFirst});
}

}  // namespace
