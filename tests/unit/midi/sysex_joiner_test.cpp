/*
 * Feeds CSysExJoiner the pieces of SysEx messages and checks what it hands to its callback and
 * when. Message builds a whole message, Pieces cuts it up, and the fixture records each delivery
 * as its own entry, so the tests see the boundaries as well as the bytes. Covered are normal
 * joining, a lost end, lost pieces and a message beyond the holding limit.
 */
#include "midi_test_support.h"

#include "midi/sysex_joiner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// nLength must be at least 1, as front and back of an empty vector are undefined. A fill below
// 0x80 keeps F0 and F7 at the ends only.
Bytes Message(std::size_t nLength, std::uint8_t nFill)
{
    Bytes message(nLength, nFill);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

// Cuts a message into pieces of at most nPiece bytes, as the sequencer does.
std::vector<Bytes> Pieces(const Bytes& message, std::size_t nPiece)
{
    std::vector<Bytes> aPieces;
    for (std::size_t nOffset = 0; nOffset < message.size(); nOffset += nPiece)
        aPieces.emplace_back(message.begin() + nOffset,
                             message.begin() + std::min(message.size(), nOffset + nPiece));
    return aPieces;
}

class SysExJoinerTest : public ::testing::Test {
protected:
    void Push(const std::vector<Bytes>& aPieces)
    {
        for (const Bytes& piece : aPieces)
            m_joiner.Push(piece);
    }

    std::vector<Bytes> m_aDelivered;
    // The span is only a view, so the bytes are copied during the call.
    CSysExJoiner m_joiner{[this](std::span<const std::uint8_t> data) { m_aDelivered.emplace_back(data.begin(), data.end()); }};
};

TEST_F(SysExJoinerTest, PiecesAreJoinedIntoOneDeliveryAtTheEnd)
{
    struct SCase {
        std::size_t nLength;
        std::size_t nPiece;
    };
    // A short reply, a Download-sized one, the largest upload reply.
    for (const SCase c : {SCase{8, 256}, SCase{2821, 256}, SCase{37'000, 256}, SCase{300, 1}}) {
        SCOPED_TRACE(std::to_string(c.nLength) + " bytes in pieces of " + std::to_string(c.nPiece));
        m_aDelivered.clear();
        const Bytes message = Message(c.nLength, 0x2A);
        const std::vector<Bytes> aPieces = Pieces(message, c.nPiece);
        // 2821 bytes make 12 pieces, the last of 5 bytes. The 8-byte message is a single piece, so
        // this loop then pushes nothing.
        for (std::size_t i = 0; i + 1 < aPieces.size(); ++i)
            m_joiner.Push(aPieces[i]);
        EXPECT_TRUE(m_aDelivered.empty()) << "nothing is passed on before the end";
        m_joiner.Push(aPieces.back());
        EXPECT_EQ(m_aDelivered, std::vector<Bytes>{message});
    }
}

TEST_F(SysExJoinerTest, AMessageWhoseEndWasLostIsPassedOnBeforeTheNextStarts)
{
    // The queue's reader drops the unfinished one on the next start byte.
    const Bytes unfinished{0xF0, 0x41, 0x10};
    const Bytes next = Message(5, 0x11);
    Push({unfinished, next});
    EXPECT_EQ(m_aDelivered, (std::vector<Bytes>{unfinished, next}));
}

TEST_F(SysExJoinerTest, AMessageWithLostPiecesIsDroppedAndTheNextArrivesWhole)
{
    // 2000 bytes make 8 pieces. Pieces 0 and 1 arrive, 2 and 3 are lost, and 4 to 7 follow, the
    // last one carrying the F7 that ends the skipping.
    const std::vector<Bytes> aFirst = Pieces(Message(2000, 0x11), 256);
    const Bytes second = Message(600, 0x22);
    m_joiner.Push(aFirst[0]);
    m_joiner.Push(aFirst[1]);
    m_joiner.Lost();
    // The pieces after the loss, up to the first's end, belong to a damaged message.
    for (std::size_t i = 4; i < aFirst.size(); ++i)
        m_joiner.Push(aFirst[i]);
    Push(Pieces(second, 256));
    EXPECT_EQ(m_aDelivered, std::vector<Bytes>{second});
}

TEST_F(SysExJoinerTest, AMessageLongerThanWhatIsHeldIsPassedOnInOrder)
{
    const Bytes message = Message(CSysExJoiner::kMaxHeld * 2 + 1000, 0x33);
    Push(Pieces(message, 256));
    // Holding is bounded: a full run of kMaxHeld bytes goes out without waiting for the F7.
    ASSERT_EQ(m_aDelivered.size(), 3u);
    EXPECT_EQ(m_aDelivered[0].size(), CSysExJoiner::kMaxHeld);
    Bytes joined;
    for (const Bytes& run : m_aDelivered)
        joined.insert(joined.end(), run.begin(), run.end());
    EXPECT_EQ(joined, message);
}

}  // namespace
