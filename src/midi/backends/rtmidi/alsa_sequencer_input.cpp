/*
 * Receives SysEx from one sequencer port on a thread of its own. Open prepares the client, its
 * pool and the subscription, and starts the thread last. The thread sleeps in poll, drains the
 * queue in ReadEvents and feeds SysEx pieces to the joiner, which passes its data to Deliver and
 * so to the callback. Stop and the thread meet only in two atomic flags; the destructor ends the
 * thread through an eventfd.
 */
#include "midi/backends/rtmidi/alsa_sequencer_input.h"

#include "midi/backends/rtmidi/client_name.h"
#include "midi/sysex_data.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

std::unique_ptr<CAlsaSequencerInput> CAlsaSequencerInput::Open(const std::string& strListedName,
                                                               CMidiPortBackend::SysExCallback onSysEx,
                                                               bool& bInUse)
{
    // Cleared first, so a failure before the subscription is not taken for a device in use.
    bInUse = false;
    AlsaSequencerHandle pSeq = OpenAlsaSequencer(SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (!pSeq)
        return nullptr;
    snd_seq_set_client_name(pSeq.get(), kClientName);

    // The kernel ignores a size it does not grant: read back what it took.
    snd_seq_client_pool_t* pPool = nullptr;
    snd_seq_client_pool_alloca(&pPool);
    // Enlarged before subscribing, so that no event of the device meets the small default pool.
    if (snd_seq_set_client_pool_input(pSeq.get(), kInputPoolCells) < 0 ||
        snd_seq_get_client_pool(pSeq.get(), pPool) < 0 ||
        snd_seq_client_pool_get_input_pool(pPool) != static_cast<std::size_t>(kInputPoolCells))
        return nullptr;

    const std::optional<snd_seq_addr_t> source = FindAlsaReadablePort(pSeq.get(), strListedName);
    if (!source)
        return nullptr;
    // Not open to subscriptions by others, so no port list shows it.
    const int nPort = snd_seq_create_simple_port(pSeq.get(), kClientName,
                                                 SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                 SND_SEQ_PORT_TYPE_APPLICATION);
    if (nPort < 0)
        return nullptr;
    if (const int nError = snd_seq_connect_from(pSeq.get(), nPort, source->client, source->port); nError < 0) {
        bInUse = nError == -EBUSY;
        return nullptr;
    }

    // The constructor is private, which rules out make_unique. From here on the object owns the
    // client, so an early return closes it.
    std::unique_ptr<CAlsaSequencerInput> pInput(
        new CAlsaSequencerInput(std::move(pSeq), *source, strListedName, std::move(onSysEx)));
    // The constructor cannot return a failure of eventfd, so it is checked here, while there is no
    // thread yet.
    if (pInput->m_nStopFd < 0)
        return nullptr;
    // Started only when the object is complete, as Run uses its members. The raw pointer stays
    // valid: moving the unique_ptr does not move the object, and the destructor joins before the
    // members go.
    pInput->m_thread = std::thread([pSelf = pInput.get()] { pSelf->Run(); });
    return pInput;
}

CAlsaSequencerInput::CAlsaSequencerInput(AlsaSequencerHandle pSeq, snd_seq_addr_t source, std::string strPortName,
                                         CMidiPortBackend::SysExCallback onSysEx)
    : m_pSeq(std::move(pSeq)),
      m_source(source),
      m_strPortName(std::move(strPortName)),
      m_onSysEx(std::move(onSysEx)),
      m_joiner([this](std::span<const std::uint8_t> data) { Deliver(data); }),
      m_nStopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CAlsaSequencerInput::~CAlsaSequencerInput()
{
    if (m_thread.joinable()) {
        const std::uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t nWritten = write(m_nStopFd, &nOne, sizeof nOne);
        m_thread.join();
    }
    // Closed after the join, because the thread still polls it until then.
    if (m_nStopFd >= 0)
        close(m_nStopFd);
}

bool CAlsaSequencerInput::Stop()
{
    // Does not wait for the thread: a callback that passed the check in Deliver may still be
    // running after this returns. Only destruction guarantees that none is.
    m_bStopped = true;
    return !m_bGone;
}

void CAlsaSequencerInput::Run()
{
    const int nSeqFds = snd_seq_poll_descriptors_count(m_pSeq.get(), POLLIN);
    std::vector<pollfd> aFds(1 + nSeqFds);
    aFds[0] = {m_nStopFd, POLLIN, 0};
    snd_seq_poll_descriptors(m_pSeq.get(), &aFds[1], nSeqFds, POLLIN);

    for (;;) {
        if (poll(aFds.data(), aFds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (aFds[0].revents & POLLIN)
            return;
        // An error or hang-up would make each further poll return at once, so the thread ends
        // instead of spinning.
        for (std::size_t i = 1; i < aFds.size(); ++i) {
            if (aFds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
                return;
        }
        if (!ReadEvents())
            return;
    }
}

bool CAlsaSequencerInput::ReadEvents()
{
    // Reads until the queue is empty; this relies on the client being open in non-blocking mode.
    for (;;) {
        snd_seq_event_t* pEvent = nullptr;
        const int nResult = snd_seq_event_input(m_pSeq.get(), &pEvent);
        if (nResult == -ENOSPC) {
            // The pool overflowed and the kernel dropped events.
            m_joiner.Lost();
            continue;
        }
        // Nothing is left to read, so Run goes back to poll. Other negative codes end the thread.
        if (nResult == -EAGAIN)
            return true;
        if (nResult < 0)
            return false;
        // The event lies in alsa-lib's own buffer, so it is handled before the next read can reuse
        // it.
        OnEvent(*pEvent);
    }
}

void CAlsaSequencerInput::OnEvent(const snd_seq_event_t& event)
{
    switch (event.type) {
    case SND_SEQ_EVENT_SYSEX:
        m_joiner.Push({static_cast<const std::uint8_t*>(event.data.ext.ptr), event.data.ext.len});
        break;
    // These events can concern other ports too, so both the client and the port number of the
    // sender must match the source.
    case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
        // The device went away: the sequencer ended our subscription.
        if (event.data.connect.sender.client == m_source.client && event.data.connect.sender.port == m_source.port)
            m_bGone = true;
        break;
    default:
        // Short messages are of no use to the transport.
        break;
    }
}

void CAlsaSequencerInput::Deliver(std::span<const std::uint8_t> data)
{
    // After Stop the thread keeps draining the queue and joining pieces; the data is dropped only
    // here.
    if (m_bStopped || !IsSysExData(data))
        return;
    // Nothing may end the reading thread.
    try {
        m_onSysEx(data);
    } catch (...) {
    }
}
