#include "protocol/sysex_assembler.h"

namespace {
constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kEnd = 0xF7;
}

std::optional<std::span<const std::uint8_t>> CSysExAssembler::Push(std::uint8_t b)
{
    if (b == kStart) {
        // A new start wins over an unfinished message: its end was lost.
        m_nLength = 0;
        m_bInMessage = true;
        m_bOverflow = false;
    } else if (!m_bInMessage) {
        return std::nullopt;
    }

    if (m_nLength < m_buffer.size())
        m_buffer[m_nLength++] = b;
    else
        m_bOverflow = true;

    if (b != kEnd)
        return std::nullopt;

    m_bInMessage = false;
    // A cut-off message would be routed as something it is not.
    if (m_bOverflow)
        return std::nullopt;
    return std::span<const std::uint8_t>(m_buffer.data(), m_nLength);
}

void CSysExAssembler::Reset()
{
    m_nLength = 0;
    m_bInMessage = false;
    m_bOverflow = false;
}
