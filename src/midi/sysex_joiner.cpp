/*
 * Gathers pieces in one buffer and delivers it on the closing byte, when full, or when a new start
 * byte arrives. After a loss, pieces are ignored until one begins with the start byte.
 */
#include "midi/sysex_joiner.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kEnd = 0xF7;
}  // namespace

CSysExJoiner::CSysExJoiner(DeliverCallback onDeliver) : m_onDeliver(std::move(onDeliver))
{
    m_abHeld.reserve(kMaxHeld);
}

void CSysExJoiner::Push(std::span<const std::uint8_t> piece)
{
    if (piece.empty())
        return;
    if (piece.front() == kStart) {
        // A new message: whatever was held has lost its end, and the queue's
        // reader drops it on this start byte.
        Flush();
        m_bSkipping = false;
    }
    if (m_bSkipping)
        return;
    for (std::size_t nOffset = 0; nOffset < piece.size();) {
        // Takes only what fits: with 65,000 bytes held, a 1,000-byte piece gives 536, which fills
        // and flushes the buffer, then the other 464.
        const std::size_t nTake = std::min(piece.size() - nOffset, kMaxHeld - m_abHeld.size());
        m_abHeld.insert(m_abHeld.end(), piece.begin() + nOffset, piece.begin() + nOffset + nTake);
        nOffset += nTake;
        if (m_abHeld.size() == kMaxHeld)
            Flush();
    }
    if (piece.back() == kEnd)
        Flush();
}

void CSysExJoiner::Lost()
{
    m_abHeld.clear();
    m_bSkipping = true;
}

void CSysExJoiner::Flush()
{
    if (m_abHeld.empty())
        return;
    // The span views the buffer, so its bytes last only until the clear below.
    m_onDeliver(m_abHeld);
    m_abHeld.clear();
}
