/*
 * Turns sequencer announcements into device-list notices on a thread of its own. The constructor
 * subscribes, takes a first port list and starts the thread, which sleeps in poll, drains the
 * pending events, lists the ports afresh and posts a notice if the result differs from the last
 * list. The last list belongs to the thread once it runs, so it needs no lock. The destructor
 * wakes the thread through an eventfd and joins it.
 */
#include "midi/backends/rtmidi/alsa_device_watcher.h"

#include "midi/backends/rtmidi/client_name.h"
#include "platform/loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

bool WaitForAnnouncements(std::span<pollfd> aFds)
{
    // A signal interrupts poll without anything being wrong, so EINTR waits again; other errors
    // end the watching.
    while (poll(aFds.data(), aFds.size(), -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    // Checked before the sequencer's descriptors, so a stop wins even while announcements are
    // pending.
    if (aFds[0].revents & POLLIN)
        return false;
    for (const pollfd& fd : aFds) {
        if (fd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}

CAlsaDeviceWatcher::CAlsaDeviceWatcher(CLoop& loop) : m_loop(loop)
{
    if (!Subscribe()) {
        m_pSeq.reset();
        return;
    }
    m_nStopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_nStopFd < 0) {
        m_pSeq.reset();
        return;
    }
    // Listed after subscribing: a port that appears between the two steps is in this list, and one
    // that appears later leaves an announcement for the thread to read. The other order would
    // leave a gap.
    m_aLast = ListPorts();
    // Set before the thread starts. Set afterwards, it could overwrite the false stored by a
    // thread that ended at once.
    m_bRunning = true;
    m_thread = std::thread([this] {
        Run();
        m_bRunning = false;
    });
}

CAlsaDeviceWatcher::~CAlsaDeviceWatcher()
{
    // Not joinable when the constructor gave up early; then there is no thread to wake.
    if (m_thread.joinable()) {
        // An eventfd takes an 8-byte integer. Nobody reads it back, so the descriptor stays
        // readable and the stop cannot be missed, even if the thread is not in poll yet.
        const std::uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t nWritten = write(m_nStopFd, &nOne, sizeof nOne);
        m_thread.join();
    }
    // Closed only after the join, as the thread polls this descriptor until it ends.
    if (m_nStopFd >= 0)
        close(m_nStopFd);
}

bool CAlsaDeviceWatcher::Subscribe()
{
    // Non-blocking, because ReadAnnouncements reads until the sequencer has nothing left; a
    // blocking read would hang there and never see the stop descriptor.
    m_pSeq = OpenAlsaSequencer(SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (!m_pSeq)
        return false;
    // ListPorts recognises the program's own clients by this name.
    snd_seq_set_client_name(m_pSeq.get(), kClientName);
    // Not open to subscriptions by others, so no port list shows it.
    const int nPort = snd_seq_create_simple_port(m_pSeq.get(), "device watcher",
                                                 SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                 SND_SEQ_PORT_TYPE_APPLICATION);
    return nPort >= 0 &&
           snd_seq_connect_from(m_pSeq.get(), nPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0;
}

void CAlsaDeviceWatcher::Run()
{
    const int nSeqFds = snd_seq_poll_descriptors_count(m_pSeq.get(), POLLIN);
    std::vector<pollfd> aFds(1 + nSeqFds);
    aFds[0] = {m_nStopFd, POLLIN, 0};
    snd_seq_poll_descriptors(m_pSeq.get(), &aFds[1], nSeqFds, POLLIN);

    while (WaitForAnnouncements(aFds)) {
        if (!ReadAnnouncements())
            continue;
        std::vector<SPort> aNow = ListPorts();
        // An announcement alone is not enough: when the program opens a connection, its client is
        // announced too, but ListPorts leaves it out, the lists are equal and nothing is posted.
        if (aNow != m_aLast) {
            m_aLast = std::move(aNow);
            m_loop.Post(kDeviceListChangedCommand);
        }
    }
}

bool CAlsaDeviceWatcher::ReadAnnouncements()
{
    bool bChanged = false;
    for (;;) {
        snd_seq_event_t* pEvent = nullptr;
        const int nResult = snd_seq_event_input(m_pSeq.get(), &pEvent);
        // Events were dropped, and one of them may have announced a port, so the lists get
        // compared to be sure.
        if (nResult == -ENOSPC) {
            bChanged = true;
            continue;
        }
        // The usual way out is -EAGAIN, once the queue is empty.
        if (nResult < 0)
            return bChanged;
        switch (pEvent->type) {
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
            bChanged = true;
            break;
        default:
            break;
        }
    }
}

std::vector<CAlsaDeviceWatcher::SPort> CAlsaDeviceWatcher::ListPorts() const
{
    constexpr unsigned int kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    constexpr unsigned int kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_port_info_t* pPort = nullptr;
    snd_seq_client_info_alloca(&pClient);
    snd_seq_port_info_alloca(&pPort);

    // Clients and ports are asked for one after another by number, so ones
    // that go away meanwhile drop out without upsetting the rest.
    std::vector<SPort> aPorts;
    // The query returns the next client above the given number, so -1 starts at client 0; the port
    // query below works the same way.
    snd_seq_client_info_set_client(pClient, -1);
    while (snd_seq_query_next_client(m_pSeq.get(), pClient) >= 0) {
        const int nClient = snd_seq_client_info_get_client(pClient);
        if (nClient == SND_SEQ_CLIENT_SYSTEM || std::string(snd_seq_client_info_get_name(pClient)) == kClientName)
            continue;
        snd_seq_port_info_set_client(pPort, nClient);
        snd_seq_port_info_set_port(pPort, -1);
        while (snd_seq_query_next_port(m_pSeq.get(), pPort) >= 0) {
            const unsigned int nCaps = snd_seq_port_info_get_capability(pPort);
            // A direction counts only with both of its bits. A port with READ, SUBS_READ and WRITE
            // but no SUBS_WRITE is stored as kReadable alone, and a change in its other bits is no
            // change of the list.
            const unsigned int nOpenCaps = ((nCaps & kReadable) == kReadable ? kReadable : 0) |
                                           ((nCaps & kWritable) == kWritable ? kWritable : 0);
            if (nOpenCaps)
                aPorts.push_back(
                    {nClient, snd_seq_port_info_get_port(pPort), nOpenCaps, snd_seq_port_info_get_name(pPort)});
        }
    }
    return aPorts;
}
