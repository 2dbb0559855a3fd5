#pragma once

#include "midi/backends/rtmidi/alsa_sequencer.h"
#include "midi/port_backend.h"
#include "midi/sysex_joiner.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// An input port of the ALSA sequencer, read through a client of the
// program's own rather than RtMidi's. The kernel drops events that arrive
// while the receiving client's input pool is full, and RtMidi's client keeps
// the default pool of 200 cells (about 5.5 KB of SysEx): a reply of 37 KB
// from a USB interface outruns a reader that is not scheduled at once. This
// client's pool holds the largest reply whole. The sequencer delivers a
// device's SysEx in pieces of 256 bytes; they are joined up to F7 again.
class CAlsaSequencerInput final : public CMidiInputConnection {
public:
    // The largest pool the kernel grants a client: about 56 KB of SysEx.
    static constexpr int kInputPoolCells = 2000;

    // Subscribes to the readable port listed under that name (as RtMidi lists
    // it) now; nothing when no such port is listed, the pool cannot be
    // enlarged or the subscription is refused. bInUse tells whether it was
    // refused because another program holds the device (EBUSY).
    static std::unique_ptr<CAlsaSequencerInput> Open(const std::string& strListedName,
                                                     CMidiPortBackend::SysExCallback onSysEx, bool& bInUse);
    CAlsaSequencerInput(const CAlsaSequencerInput&) = delete;
    CAlsaSequencerInput& operator=(const CAlsaSequencerInput&) = delete;
    // Stops the reading thread: no callback runs once this returned.
    ~CAlsaSequencerInput() override;

    // False once the sequencer reported the device's port gone.
    bool Stop() override;
    std::string PortName() const override { return m_strPortName; }

private:
    CAlsaSequencerInput(AlsaSequencerHandle pSeq, snd_seq_addr_t source, std::string strPortName,
                        CMidiPortBackend::SysExCallback onSysEx);

    void Run();
    // Reads every pending event; false when the sequencer failed for good.
    bool ReadEvents();
    void OnEvent(const snd_seq_event_t& event);
    void Deliver(std::span<const std::uint8_t> data);

    AlsaSequencerHandle m_pSeq;
    const snd_seq_addr_t m_source;
    const std::string m_strPortName;
    CMidiPortBackend::SysExCallback m_onSysEx;
    // Used on the reading thread only.
    CSysExJoiner m_joiner;
    std::atomic<bool> m_bStopped{false};
    std::atomic<bool> m_bGone{false};
    // Wakes the thread to stop.
    int m_nStopFd = -1;
    std::thread m_thread;
};
