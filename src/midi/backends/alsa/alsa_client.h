#pragma once

#include "midi/backends/alsa/alsa_sequencer.h"
#include "midi/port_backend.h"
#include "midi/sysex_joiner.h"

#include <poll.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// Waits on the stop descriptor (the first) and the sequencer's (the rest):
// true when the sequencer has something to read; false when asked to stop, or
// when a descriptor reports an error or hang-up, which poll would report again
// at once for good.
bool WaitForSequencerEvents(std::span<pollfd> aFds);

// A port of another sequencer client as a query reports it.
struct SAlsaPortInfo {
    snd_seq_addr_t addr;
    std::string strClientName;
    std::string strPortName;
    unsigned int nCaps;
    unsigned int nType;
};

// The program's one ALSA sequencer client, open for the program's life with
// one input port and one output port of its own. Choosing a device's port
// connects one of them to it and letting go disconnects it again, so other
// programs see no client or port come and go while the updater searches; a
// DAW's port list and a patchbay stay quiet. Neither port is open to
// subscriptions by others, so no port list shows them.
//
// Events are read on a thread of the client's own: SysEx from the connected
// ports, joined up from the sequencer's pieces of 256 bytes, the kernel's
// notice that a connected port went away, and the system's announcements for
// a device-list watcher. The input pool holds the largest reply whole: the
// kernel drops what arrives while it is full, and the default pool of 200
// cells (about 5.5 KB of SysEx) is outrun by a 37 KB reply from a USB
// interface when the reading thread is not scheduled at once.
//
// Every call may come from any thread. One lock serialises the use of the
// sequencer handle; callbacks for received data run under it on the reading
// thread, so once a disconnect has returned its callback never runs again.
class CAlsaClient {
public:
    // The largest pool the kernel grants a client: about 56 KB of SysEx.
    static constexpr int kInputPoolCells = 2000;

    using SysExCallback = CMidiPortBackend::SysExCallback;
    using AnnounceCallback = std::function<void()>;

    // Nothing when the sequencer cannot be opened.
    static std::shared_ptr<CAlsaClient> Open();
    CAlsaClient(const CAlsaClient&) = delete;
    CAlsaClient& operator=(const CAlsaClient&) = delete;
    // Stops the reading thread; the client and its ports go with the handle.
    ~CAlsaClient();

    int ClientId() const { return m_nClient; }
    // True once reading from the sequencer failed for good.
    bool HasFailed() const { return m_bFailed; }

    // Every port of every client but the system's, in client and port order.
    std::vector<SAlsaPortInfo> Ports() const;

    // Connects the input port to read from that port: a link number (from 1),
    // or the sequencer's negative error code (-ENOMEM when the kernel did not
    // grant the pool). Each link has a callback of its own; links to one port
    // share one subscription.
    int ConnectInput(snd_seq_addr_t source, SysExCallback onSysEx);
    // Data of the link that arrives afterwards is dropped.
    void StopInput(int nLink);
    // Whether the sequencer ended the link's subscription: the port went away.
    bool IsInputGone(int nLink) const;
    void DisconnectInput(int nLink);

    // Connects the output port to write to that port: a link number, or the
    // sequencer's negative error code.
    int ConnectOutput(snd_seq_addr_t destination);
    // Sends one whole SysEx message to the link's port; false when the
    // sequencer refused it.
    bool Send(int nLink, std::span<const std::uint8_t> message);
    void DisconnectOutput(int nLink);

    // The names of the clients, other than this one, subscribed to write into
    // that port, each once, in client order.
    std::vector<std::string> PortWriters(snd_seq_addr_t port) const;

    // Calls onAnnounce on the reading thread after the system announced a
    // client or port coming or going (or events were lost). Nothing replaces
    // the watcher: false while one is set or when the announcements cannot
    // be subscribed to.
    bool WatchAnnouncements(AnnounceCallback onAnnounce);
    // Returns once the callback is not running and never runs again.
    void StopWatchingAnnouncements();

private:
    struct SInputLink {
        int nLink;
        snd_seq_addr_t source;
        SysExCallback onSysEx;
        std::unique_ptr<CSysExJoiner> pJoiner;
        bool bStopped = false;
        bool bGone = false;
    };
    struct SOutputLink {
        int nLink;
        snd_seq_addr_t destination;
    };

    CAlsaClient(AlsaSequencerHandle pSeq, int nInPort, int nOutPort, bool bPoolGranted);

    void Run();
    // Reads every pending event; false when the sequencer failed for good.
    // Expects m_mutex held; bAnnounced tells whether the device list changed.
    bool ReadEvents(bool& bAnnounced);
    void OnEvent(const snd_seq_event_t& event, bool& bAnnounced);
    void Deliver(SInputLink& link, std::span<const std::uint8_t> data);
    // Whether another link than that one reads from or writes to the port.
    bool IsSourceShared(snd_seq_addr_t source, int nLink) const;
    bool IsDestinationShared(snd_seq_addr_t destination, int nLink) const;

    mutable std::mutex m_mutex;
    AlsaSequencerHandle m_pSeq;
    const int m_nClient;
    const int m_nInPort;
    const int m_nOutPort;
    const bool m_bPoolGranted;
    // Apart, so that a joiner can hold on to its link.
    std::vector<std::unique_ptr<SInputLink>> m_aInputs;
    std::vector<SOutputLink> m_aOutputs;
    int m_nNextLink = 1;
    bool m_bWatching = false;

    // Held while the announcement callback runs, which lists the ports under
    // m_mutex: never taken with m_mutex held.
    std::mutex m_announceMutex;
    AnnounceCallback m_onAnnounce;

    std::atomic<bool> m_bFailed{false};
    std::atomic<bool> m_bStopping{false};
    // Wakes the thread to stop.
    int m_nStopFd = -1;
    std::thread m_thread;
};
