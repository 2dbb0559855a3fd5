#pragma once

#include "midi/backends/rtmidi/alsa_sequencer.h"
#include "midi/device_watcher.h"

#include <poll.h>

#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

class CLoop;

// Waits on the stop descriptor (the first) and the sequencer's (the rest):
// true when the sequencer has something to read; false when asked to stop, or
// when a descriptor reports an error or hang-up, which poll would report again
// at once for good.
bool WaitForAnnouncements(std::span<pollfd> aFds);

// Notices device-list changes from the ALSA sequencer's announcements (a
// client or port appearing or going away), read on a thread of its own. A
// notice is posted only when the set of ports that others can connect to did
// change, leaving out the program's own clients: its connections come and go
// without counting as a change.
class CAlsaDeviceWatcher final : public CDeviceWatcher {
public:
    explicit CAlsaDeviceWatcher(CLoop& loop);
    CAlsaDeviceWatcher(const CAlsaDeviceWatcher&) = delete;
    CAlsaDeviceWatcher& operator=(const CAlsaDeviceWatcher&) = delete;
    // Stops the thread; nothing is posted after this returns.
    ~CAlsaDeviceWatcher() override;

    // False also once the thread ended after the sequencer failed.
    bool IsAvailable() const override { return m_bRunning; }

private:
    struct SPort {
        int nClient;
        int nPort;
        unsigned int nCaps;
        std::string strName;
        bool operator==(const SPort&) const = default;
    };

    bool Subscribe();
    void Run();
    // Reads every pending event; true when one announced a client or port
    // coming or going, or when events were lost.
    bool ReadAnnouncements();
    std::vector<SPort> ListPorts() const;

    CLoop& m_loop;
    AlsaSequencerHandle m_pSeq;
    // Wakes the thread to stop.
    int m_nStopFd = -1;
    std::vector<SPort> m_aLast;
    std::atomic<bool> m_bRunning{false};
    std::thread m_thread;
};
