/*
 * Opens the sequencer client, runs its reading thread and keeps the links that share its two
 * ports. Open prepares the handle, pool, ports and stop descriptor, then starts Run, which sleeps
 * in WaitForSequencerEvents and passes pending events through ReadEvents to OnEvent; SysEx goes on
 * through a link's joiner to Deliver and the callback. Once the thread runs, the links, the handle
 * and the watching flag are used under m_mutex. The announcement callback runs under
 * m_announceMutex alone, and where both locks are needed that one is taken first.
 */
#include "midi/backends/alsa/alsa_client.h"

#include "midi/backends/client_name.h"
#include "midi/sysex_data.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

bool SameAddress(snd_seq_addr_t a, snd_seq_addr_t b)
{
    return a.client == b.client && a.port == b.port;
}

}  // namespace

bool WaitForSequencerEvents(std::span<pollfd> aFds)
{
    // No time limit, so poll returns only for an event or an error. A signal merely interrupts the
    // wait, which starts again.
    while (poll(aFds.data(), aFds.size(), -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    // Checked before the sequencer's descriptors, so a request to stop wins over events still
    // waiting to be read.
    if (aFds[0].revents & POLLIN)
        return false;
    for (const pollfd& fd : aFds) {
        if (fd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}

std::shared_ptr<CAlsaClient> CAlsaClient::Open()
{
    if (!AlsaSequencerNodeExists())
        return nullptr;
    // Non-blocking, so that ReadEvents gets -EAGAIN when nothing is left instead of sleeping with
    // m_mutex held.
    AlsaSequencerHandle pSeq = OpenAlsaSequencer(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (!pSeq)
        return nullptr;
    snd_seq_set_client_name(pSeq.get(), kClientName);

    // The kernel ignores a size it does not grant: read back what it took.
    snd_seq_client_pool_t* pPool = nullptr;
    snd_seq_client_pool_alloca(&pPool);
    // A refusal does not fail the open: listing and sending still work, and only ConnectInput
    // turns callers away.
    const bool bPoolGranted = snd_seq_set_client_pool_input(pSeq.get(), kInputPoolCells) >= 0 &&
                              snd_seq_get_client_pool(pSeq.get(), pPool) >= 0 &&
                              snd_seq_client_pool_get_input_pool(pPool) == static_cast<std::size_t>(kInputPoolCells);

    // Not open to subscriptions by others, so no port list shows them.
    const int nInPort = snd_seq_create_simple_port(pSeq.get(), "input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                   SND_SEQ_PORT_TYPE_APPLICATION);
    const int nOutPort = snd_seq_create_simple_port(pSeq.get(), "output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
    if (nInPort < 0 || nOutPort < 0)
        return nullptr;

    std::shared_ptr<CAlsaClient> pClient(new CAlsaClient(std::move(pSeq), nInPort, nOutPort, bPoolGranted));
    if (pClient->m_nStopFd < 0)
        return nullptr;
    // Started last, when everything Run uses is in place. The thread holds a plain pointer: a
    // shared one would keep the client alive for as long as the thread runs, and the destructor
    // that stops it would never be reached.
    pClient->m_thread = std::thread([pSelf = pClient.get()] { pSelf->Run(); });
    return pClient;
}

// m_pSeq is declared before m_nClient and so is initialised first; the client id must be read from
// the member, as the parameter has been moved from.
CAlsaClient::CAlsaClient(AlsaSequencerHandle pSeq, int nInPort, int nOutPort, bool bPoolGranted)
    : m_pSeq(std::move(pSeq)),
      m_nClient(snd_seq_client_id(m_pSeq.get())),
      m_nInPort(nInPort),
      m_nOutPort(nOutPort),
      m_bPoolGranted(bPoolGranted),
      m_nStopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CAlsaClient::~CAlsaClient()
{
    // No thread exists when Open gave up for want of a stop descriptor. The destructor must not
    // run on the reading thread, which cannot join itself.
    if (m_thread.joinable()) {
        // Set before the wake-up, so that Run does not take the requested stop for a failure.
        m_bStopping = true;
        const std::uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t nWritten = write(m_nStopFd, &nOne, sizeof nOne);
        m_thread.join();
    }
    // Closed only after the join, as the thread polls this descriptor until it ends.
    if (m_nStopFd >= 0)
        close(m_nStopFd);
}

std::vector<SAlsaPortInfo> CAlsaClient::Ports() const
{
    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_port_info_t* pPort = nullptr;
    snd_seq_client_info_alloca(&pClient);
    snd_seq_port_info_alloca(&pPort);

    // Clients and ports are asked for one after another by number, so ones
    // that go away meanwhile drop out without upsetting the rest.
    std::vector<SAlsaPortInfo> aPorts;
    std::lock_guard lock(m_mutex);
    // The query looks for the next number above the one set, so -1 makes client 0 the first
    // candidate; the ports below start the same way.
    snd_seq_client_info_set_client(pClient, -1);
    while (snd_seq_query_next_client(m_pSeq.get(), pClient) >= 0) {
        const int nClient = snd_seq_client_info_get_client(pClient);
        if (nClient == SND_SEQ_CLIENT_SYSTEM)
            continue;
        snd_seq_port_info_set_client(pPort, nClient);
        snd_seq_port_info_set_port(pPort, -1);
        while (snd_seq_query_next_port(m_pSeq.get(), pPort) >= 0) {
            aPorts.push_back({*snd_seq_port_info_get_addr(pPort), snd_seq_client_info_get_name(pClient),
                              snd_seq_port_info_get_name(pPort), snd_seq_port_info_get_capability(pPort),
                              snd_seq_port_info_get_type(pPort)});
        }
    }
    return aPorts;
}

int CAlsaClient::ConnectInput(snd_seq_addr_t source, SysExCallback onSysEx)
{
    // A smaller pool would lose the longest replies without a trace.
    if (!m_bPoolGranted)
        return -ENOMEM;
    std::lock_guard lock(m_mutex);
    // Link numbers start at 1, so 0 excludes no link. If link 1 already reads from 20:0, a second
    // call for 20:0 makes link 2 on the same subscription without asking the sequencer again.
    if (!IsSourceShared(source, 0)) {
        if (const int nError = snd_seq_connect_from(m_pSeq.get(), m_nInPort, source.client, source.port); nError < 0)
            return nError;
    }
    auto pLink = std::make_unique<SInputLink>(SInputLink{m_nNextLink++, source, std::move(onSysEx), nullptr});
    // Made after the link because its callback needs the link's address, which stays the same when
    // m_aInputs grows or shrinks.
    pLink->pJoiner = std::make_unique<CSysExJoiner>(
        [this, pSelf = pLink.get()](std::span<const std::uint8_t> data) { Deliver(*pSelf, data); });
    m_aInputs.push_back(std::move(pLink));
    return m_aInputs.back()->nLink;
}

// Callbacks run under this same lock, so none is running when this returns. The subscription stays
// until DisconnectInput.
void CAlsaClient::StopInput(int nLink)
{
    std::lock_guard lock(m_mutex);
    for (const auto& pLink : m_aInputs) {
        if (pLink->nLink == nLink)
            pLink->bStopped = true;
    }
}

bool CAlsaClient::IsInputGone(int nLink) const
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_aInputs.begin(), m_aInputs.end(),
                                 [&](const auto& pLink) { return pLink->nLink == nLink; });
    // An unknown number counts as gone, and a failed reading thread makes every link gone, since
    // no more data can arrive.
    return it == m_aInputs.end() || (*it)->bGone || m_bFailed;
}

void CAlsaClient::DisconnectInput(int nLink)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_aInputs.begin(), m_aInputs.end(),
                                 [&](const auto& pLink) { return pLink->nLink == nLink; });
    if (it == m_aInputs.end())
        return;
    const snd_seq_addr_t source = (*it)->source;
    // The subscription ends with its last live link: with links 1 and 2 on 20:0, disconnecting 1
    // leaves it in place and disconnecting 2 ends it. One the sequencer already ended is not ended
    // again.
    if (!(*it)->bGone && !IsSourceShared(source, nLink))
        snd_seq_disconnect_from(m_pSeq.get(), m_nInPort, source.client, source.port);
    // Destroys the joiner and callback along with the link, which the lock makes possible: the
    // reading thread cannot be inside them now.
    m_aInputs.erase(it);
}

int CAlsaClient::ConnectOutput(snd_seq_addr_t destination)
{
    std::lock_guard lock(m_mutex);
    if (!IsDestinationShared(destination, 0)) {
        // A kernel port opens its device when it is subscribed to: without
        // the subscription, events sent to it are refused.
        if (const int nError = snd_seq_connect_to(m_pSeq.get(), m_nOutPort, destination.client, destination.port);
            nError < 0)
            return nError;
    }
    // Reached only with a subscription in place, so a failed connect uses up no link number and
    // leaves no entry behind.
    m_aOutputs.push_back({m_nNextLink++, destination});
    return m_aOutputs.back().nLink;
}

bool CAlsaClient::Send(int nLink, std::span<const std::uint8_t> message)
{
    // The transport sends whole SysEx messages only.
    if (message.size() < 2 || message.front() != 0xF0 || message.back() != 0xF7)
        return false;
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_aOutputs.begin(), m_aOutputs.end(),
                                 [&](const SOutputLink& link) { return link.nLink == nLink; });
    if (it == m_aOutputs.end())
        return false;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, m_nOutPort);
    // To the link's port alone, even while other links are connected.
    snd_seq_ev_set_dest(&event, it->destination.client, it->destination.port);
    // Delivered at once, without being scheduled on a queue.
    snd_seq_ev_set_direct(&event);
    // The sequencer copies the data before the call returns.
    snd_seq_ev_set_sysex(&event, message.size(), const_cast<std::uint8_t*>(message.data()));
    // Goes past the library's output buffer, so no drain call is needed and a refusal shows in
    // this result.
    return snd_seq_event_output_direct(m_pSeq.get(), &event) >= 0;
}

void CAlsaClient::DisconnectOutput(int nLink)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_aOutputs.begin(), m_aOutputs.end(),
                                 [&](const SOutputLink& link) { return link.nLink == nLink; });
    if (it == m_aOutputs.end())
        return;
    // Outputs carry no mark for a port that went away; the disconnect then just fails, and its
    // result is ignored.
    if (!IsDestinationShared(it->destination, nLink))
        snd_seq_disconnect_to(m_pSeq.get(), m_nOutPort, it->destination.client, it->destination.port);
    m_aOutputs.erase(it);
}

std::vector<std::string> CAlsaClient::PortWriters(snd_seq_addr_t port) const
{
    snd_seq_query_subscribe_t* pQuery = nullptr;
    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_query_subscribe_alloca(&pQuery);
    snd_seq_client_info_alloca(&pClient);
    snd_seq_query_subscribe_set_root(pQuery, &port);
    snd_seq_query_subscribe_set_type(pQuery, SND_SEQ_QUERY_SUBS_WRITE);

    std::vector<std::string> astrWriters;
    std::lock_guard lock(m_mutex);
    // Subscribers are asked for by position, and the first position without one ends the list.
    for (int nIndex = 0;; ++nIndex) {
        snd_seq_query_subscribe_set_index(pQuery, nIndex);
        if (snd_seq_query_port_subscribers(m_pSeq.get(), pQuery) < 0)
            break;
        const int nClient = snd_seq_query_subscribe_get_addr(pQuery)->client;
        // A client may leave between the two queries; it is then passed over and the rest are
        // still read.
        if (nClient == m_nClient || snd_seq_get_any_client_info(m_pSeq.get(), nClient, pClient) < 0)
            continue;
        std::string strName = snd_seq_client_info_get_name(pClient);
        // Compared by name, so a program subscribed through two ports appears once, and so do two
        // clients of the same name.
        if (std::find(astrWriters.begin(), astrWriters.end(), strName) == astrWriters.end())
            astrWriters.push_back(std::move(strName));
    }
    return astrWriters;
}

bool CAlsaClient::WatchAnnouncements(AnnounceCallback onAnnounce)
{
    // Held until the callback is stored: an announcement arriving right after the subscription
    // makes Run wait here and then find the callback.
    std::lock_guard announceLock(m_announceMutex);
    if (m_onAnnounce)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (snd_seq_connect_from(m_pSeq.get(), m_nInPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
            return false;
        m_bWatching = true;
    }
    m_onAnnounce = std::move(onAnnounce);
    return true;
}

void CAlsaClient::StopWatchingAnnouncements()
{
    // Waits for a running callback to finish, so the callback itself must not call this: it would
    // wait for its own lock.
    std::lock_guard announceLock(m_announceMutex);
    if (!m_onAnnounce)
        return;
    m_onAnnounce = nullptr;
    std::lock_guard lock(m_mutex);
    snd_seq_disconnect_from(m_pSeq.get(), m_nInPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    // Changed under m_mutex, where OnEvent reads it; announcements still in the queue are then
    // ignored.
    m_bWatching = false;
}

void CAlsaClient::Run()
{
    std::vector<pollfd> aFds;
    {
        std::lock_guard lock(m_mutex);
        const int nSeqFds = snd_seq_poll_descriptors_count(m_pSeq.get(), POLLIN);
        // Slot 0 is the stop descriptor, as WaitForSequencerEvents expects; the sequencer's follow
        // from slot 1.
        aFds.resize(1 + nSeqFds);
        aFds[0] = {m_nStopFd, POLLIN, 0};
        snd_seq_poll_descriptors(m_pSeq.get(), &aFds[1], nSeqFds, POLLIN);
    }

    bool bReading = true;
    while (bReading && WaitForSequencerEvents(aFds)) {
        bool bAnnounced = false;
        {
            std::lock_guard lock(m_mutex);
            bReading = ReadEvents(bAnnounced);
        }
        // Called after m_mutex is released, because the callback may list ports, which takes that
        // lock again. A burst of announcements read in one pass gives a single call.
        if (bAnnounced) {
            std::lock_guard announceLock(m_announceMutex);
            if (m_onAnnounce)
                m_onAnnounce();
        }
    }
    // Any end of the loop that was not asked for is a failure, which HasFailed and IsInputGone
    // then report.
    if (!m_bStopping)
        m_bFailed = true;
}

bool CAlsaClient::ReadEvents(bool& bAnnounced)
{
    // Reads until -EAGAIN, not one event per wake-up: the library fetches several events into its
    // own buffer, where poll does not see them.
    for (;;) {
        snd_seq_event_t* pEvent = nullptr;
        const int nResult = snd_seq_event_input(m_pSeq.get(), &pEvent);
        if (nResult == -ENOSPC) {
            // The pool overflowed and the kernel dropped events: a message
            // being joined is damaged, and an announcement may be lost.
            for (const auto& pLink : m_aInputs)
                pLink->pJoiner->Lost();
            // Treated as a change while watching, since a needless new listing costs less than a
            // missed device.
            bAnnounced = bAnnounced || m_bWatching;
            continue;
        }
        if (nResult == -EAGAIN)
            return true;
        if (nResult < 0)
            return false;
        OnEvent(*pEvent, bAnnounced);
    }
}

void CAlsaClient::OnEvent(const snd_seq_event_t& event, bool& bAnnounced)
{
    switch (event.type) {
    case SND_SEQ_EVENT_SYSEX:
        // No stop at the first match: each link to the same port has its own joiner and gets the
        // data.
        for (const auto& pLink : m_aInputs) {
            if (SameAddress(pLink->source, event.source))
                pLink->pJoiner->Push({static_cast<const std::uint8_t*>(event.data.ext.ptr), event.data.ext.len});
        }
        break;
    case SND_SEQ_EVENT_PORT_UNSUBSCRIBED: {
        // Told both when the sequencer ended a subscription of ours because
        // the port went away and, while announcements are watched, when we
        // ended one ourselves, perhaps before connecting to the port again:
        // only a subscription that no longer exists is gone.
        const snd_seq_addr_t sender = event.data.connect.sender;
        const snd_seq_addr_t dest = event.data.connect.dest;
        // The announcement port also reports subscriptions between other clients; only those
        // ending at our input port concern the links.
        if (dest.client != m_nClient || dest.port != m_nInPort)
            break;
        snd_seq_port_subscribe_t* pSubscription = nullptr;
        snd_seq_port_subscribe_alloca(&pSubscription);
        snd_seq_port_subscribe_set_sender(pSubscription, &sender);
        snd_seq_port_subscribe_set_dest(pSubscription, &dest);
        if (snd_seq_get_port_subscription(m_pSeq.get(), pSubscription) >= 0)
            break;
        for (const auto& pLink : m_aInputs) {
            if (SameAddress(pLink->source, sender))
                pLink->bGone = true;
        }
        break;
    }
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_EXIT:
        bAnnounced = bAnnounced || m_bWatching;
        break;
    default:
        // Short messages are of no use to the transport; our own connections
        // coming and going change no device list.
        break;
    }
}

// Runs on the reading thread with m_mutex held, so onSysEx must not call client methods that take
// the lock. The joiner still works for a stopped link; only its result is dropped here.
void CAlsaClient::Deliver(SInputLink& link, std::span<const std::uint8_t> data)
{
    if (link.bStopped || !IsSysExData(data))
        return;
    // Nothing may end the reading thread.
    try {
        link.onSysEx(data);
    } catch (...) {
    }
}

// Gone links do not count: their subscription has ended, so connecting to the port again must make
// a new one. Expects m_mutex held.
bool CAlsaClient::IsSourceShared(snd_seq_addr_t source, int nLink) const
{
    return std::any_of(m_aInputs.begin(), m_aInputs.end(), [&](const auto& pLink) {
        return pLink->nLink != nLink && !pLink->bGone && SameAddress(pLink->source, source);
    });
}

bool CAlsaClient::IsDestinationShared(snd_seq_addr_t destination, int nLink) const
{
    return std::any_of(m_aOutputs.begin(), m_aOutputs.end(), [&](const SOutputLink& link) {
        return link.nLink != nLink && SameAddress(link.destination, destination);
    });
}
