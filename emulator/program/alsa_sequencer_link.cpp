/*
 * Joins the ALSA sequencer as a client and carries SysEx bytes between it and the emulated module.
 * Open registers the ports and builds the link. Start launches the receiving thread, which sleeps
 * in WaitForDevice, drains events through ReadEvents and passes each message the assembler
 * completes to the device. Send hands a reply to the paced writer, whose callback Write outputs it
 * in pieces. Both directions share the client handle and the stop descriptor, whose signal ends
 * their waits when the link is destroyed.
 */
#include "emulator/program/alsa_sequencer_link.h"

#include <cerrno>
#include <utility>

namespace {
constexpr std::size_t kMessageCapacity = 65536;
// As much of one SysEx message as the sequencer carries in one event from a device.
constexpr std::size_t kEventBytes = 256;
// Room for several of the updater's longest requests, each one event.
constexpr int kInputPoolCells = 2000;
}  // namespace

std::unique_ptr<CAlsaSequencerLink> CAlsaSequencerLink::Open(SPacing pacing, UnplugCallback onUnplug, SPortNames names)
{
    snd_seq_t* pOpened = nullptr;
    if (snd_seq_open(&pOpened, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    // From here on each early return closes the client, and its ports go with it.
    SequencerHandle pSeq(pOpened);
    snd_seq_set_client_name(pSeq.get(), kName);
    snd_seq_set_client_pool_input(pSeq.get(), kInputPoolCells);
    // Capabilities are named from the other clients' side: READ lets them take what the module
    // sends, WRITE lets them deliver to it.
    constexpr unsigned int kSending = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    constexpr unsigned int kHearing = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    constexpr unsigned int kType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE;
    const auto where = [&](int nPort, const std::string& strName) {
        return "sequencer port " + std::to_string(snd_seq_client_id(pSeq.get())) + ":" + std::to_string(nPort) +
               " \"" + strName + "\"";
    };
    int nPort = -1;
    std::string strWhere;
    if (names.strSending.empty()) {
        nPort = snd_seq_create_simple_port(pSeq.get(), kName, kSending | kHearing | SND_SEQ_PORT_CAP_DUPLEX, kType);
        strWhere = "as " + where(nPort, kName);
    } else {
        nPort = snd_seq_create_simple_port(pSeq.get(), names.strSending.c_str(), kSending, kType);
        const int nHearing = snd_seq_create_simple_port(pSeq.get(), names.strHearing.c_str(), kHearing, kType);
        if (nHearing < 0)
            return nullptr;
        strWhere = "sending from " + where(nPort, names.strSending) + ", hearing on " + where(nHearing, names.strHearing);
    }
    if (nPort < 0)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it. The where lambda reads pSeq, so
    // its text has to be built before this move.
    std::unique_ptr<CAlsaSequencerLink> pLink(
        new CAlsaSequencerLink(std::move(pSeq), nPort, std::move(strWhere), pacing, std::move(onUnplug)));
    if (!pLink->m_stop.IsValid())
        return nullptr;
    return pLink;
}

CAlsaSequencerLink::CAlsaSequencerLink(SequencerHandle pSeq, int nPort, std::string strWhere, SPacing pacing,
                                       UnplugCallback onUnplug)
    : CModuleLink(std::move(onUnplug)),
      m_pSeq(std::move(pSeq)),
      m_nPort(nPort),
      m_strWhere(std::move(strWhere)),
      m_abMessage(kMessageCapacity),
      m_assembler(m_abMessage),
      m_pWriter(std::make_unique<CPacedWriter>(pacing,
                                               [this](std::span<const std::uint8_t> bytes) { return Write(bytes); }))
{
}

CAlsaSequencerLink::~CAlsaSequencerLink()
{
    // The signal comes first, as both threads may be sleeping in a poll without a timeout. The
    // writer goes before the handle is closed, since its callback uses it.
    m_stop.Signal();
    if (m_receiver.joinable())
        m_receiver.join();
    m_pWriter.reset();
}

bool CAlsaSequencerLink::Start(CVirtualDevice& device)
{
    m_receiver = std::thread([this, &device] { Receive(device); });
    return true;
}

std::string CAlsaSequencerLink::Where() const
{
    return m_strWhere;
}

void CAlsaSequencerLink::Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay)
{
    if (!IsUnplugged())
        m_pWriter->Send(std::move(message), extraDelay);
}

void CAlsaSequencerLink::Receive(CVirtualDevice& device)
{
    const int nFds = snd_seq_poll_descriptors_count(m_pSeq.get(), POLLIN);
    std::vector<pollfd> aFds(static_cast<std::size_t>(nFds));
    snd_seq_poll_descriptors(m_pSeq.get(), aFds.data(), static_cast<unsigned int>(nFds), POLLIN);
    // The flag is tested before each wait because the device may pull the plug while it handles a
    // message.
    while (!IsUnplugged() && WaitForDevice(m_stop, aFds)) {
        if (!ReadEvents(device))
            return;
    }
}

bool CAlsaSequencerLink::ReadEvents(CVirtualDevice& device)
{
    // Drains until -EAGAIN: alsa-lib may already hold further events in its own buffer, which a
    // poll on the descriptors would not report.
    for (;;) {
        snd_seq_event_t* pEvent = nullptr;
        const int nResult = snd_seq_event_input(m_pSeq.get(), &pEvent);
        if (nResult == -EAGAIN)
            return true;
        if (nResult == -ENOSPC) {
            // Events were lost: the message being gathered is damaged.
            m_assembler.Reset();
            continue;
        }
        if (nResult < 0)
            return false;
        if (pEvent->type != SND_SEQ_EVENT_SYSEX)
            continue;
        const auto* pData = static_cast<const std::uint8_t*>(pEvent->data.ext.ptr);
        // A message may span several events, so the assembler keeps its state from one to the
        // next.
        for (unsigned int i = 0; i < pEvent->data.ext.len && !IsUnplugged(); ++i) {
            if (const auto message = m_assembler.Push(pData[i]))
                device.OnMessage(*message);
        }
    }
}

bool CAlsaSequencerLink::Write(std::span<const std::uint8_t> bytes)
{
    const int nFds = snd_seq_poll_descriptors_count(m_pSeq.get(), POLLOUT);
    std::vector<pollfd> aFds(static_cast<std::size_t>(nFds));
    snd_seq_poll_descriptors(m_pSeq.get(), aFds.data(), static_cast<unsigned int>(nFds), POLLOUT);
    while (!bytes.empty()) {
        // A reply of 616 bytes leaves as pieces of 256, 256 and 104.
        const std::span<const std::uint8_t> piece = bytes.first(std::min(bytes.size(), kEventBytes));
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, m_nPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_sysex(&event, piece.size(), const_cast<std::uint8_t*>(piece.data()));
        const int nResult = snd_seq_event_output_direct(m_pSeq.get(), &event);
        // A piece that the sequencer refuses is lost, as on a cable.
        if (nResult != -EAGAIN) {
            bytes = bytes.subspan(piece.size());
            continue;
        }
        // The piece was not taken and bytes is unchanged, so the next round builds the same event
        // again; a stop abandons the rest.
        if (!WaitForDevice(m_stop, aFds))
            return false;
    }
    return true;
}
