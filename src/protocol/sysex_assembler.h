#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Cuts received bytes into whole SysEx messages (F0 ... F7) in a buffer of
// fixed capacity. A message may arrive in any number of pieces; a new F0
// always starts a new message, so a message whose end was lost cannot swallow
// the next one. Bytes outside a message are dropped, and so is a message
// longer than the buffer.
class CSysExAssembler {
public:
    explicit CSysExAssembler(std::span<std::uint8_t> buffer) : m_buffer(buffer) {}

    // Takes one byte; returns the complete message when this byte ended one.
    // The returned span is valid until the next call.
    std::optional<std::span<const std::uint8_t>> Push(std::uint8_t b);

    // Forgets a partial message.
    void Reset();

private:
    std::span<std::uint8_t> m_buffer;
    std::size_t m_nLength = 0;
    bool m_bInMessage = false;
    bool m_bOverflow = false;
};
