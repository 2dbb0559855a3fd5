#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Joins the pieces in which a system delivers a long SysEx message (the ALSA
// sequencer cuts a device's SysEx into events of at most 256 bytes) back into
// the whole message, so that a reply reaches the receive queue in one chunk
// and with one data-arrived notice. Bytes keep their order. A message whose
// pieces were partly lost is dropped rather than passed on short (all of it
// when it is no longer than kMaxHeld, as every reply of the module is).
class CSysExJoiner {
public:
    using DeliverCallback = std::function<void(std::span<const std::uint8_t>)>;

    // Longest run of bytes held back; a longer message is passed on in runs
    // of this size, which the receive queue joins up as it would pieces.
    static constexpr std::size_t kMaxHeld = 65536;

    explicit CSysExJoiner(DeliverCallback onDeliver);

    // One piece of SysEx data as the system delivered it.
    void Push(std::span<const std::uint8_t> piece);
    // The system reported that data was lost: the message being joined is
    // damaged, and so is everything up to the next message's start.
    void Lost();
    // Passes on what is held (a message whose end has not come).
    void Flush();

private:
    DeliverCallback m_onDeliver;
    std::vector<std::uint8_t> m_abHeld;
    bool m_bSkipping = false;
};
