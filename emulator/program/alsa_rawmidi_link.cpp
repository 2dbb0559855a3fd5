#include "emulator/program/alsa_rawmidi_link.h"

#include <cerrno>
#include <utility>

namespace {
// Longer than any request of the updater (a Download is below 3,000 bytes).
constexpr std::size_t kMessageCapacity = 65536;
}  // namespace

std::unique_ptr<CAlsaRawMidiLink> CAlsaRawMidiLink::Open(const std::string& strDevice, SPacing pacing,
                                                         UnplugCallback onUnplug)
{
    snd_rawmidi_t* pIn = nullptr;
    snd_rawmidi_t* pOut = nullptr;
    if (snd_rawmidi_open(&pIn, &pOut, strDevice.c_str(), SND_RAWMIDI_NONBLOCK) < 0)
        return nullptr;
    std::unique_ptr<CAlsaRawMidiLink> pLink(new CAlsaRawMidiLink(strDevice, RawMidiHandle(pIn), RawMidiHandle(pOut),
                                                                 pacing, std::move(onUnplug)));
    if (!pLink->m_stop.IsValid())
        return nullptr;
    return pLink;
}

CAlsaRawMidiLink::CAlsaRawMidiLink(std::string strDevice, RawMidiHandle pIn, RawMidiHandle pOut, SPacing pacing,
                                   UnplugCallback onUnplug)
    : CModuleLink(std::move(onUnplug)),
      m_strDevice(std::move(strDevice)),
      m_pIn(std::move(pIn)),
      m_pOut(std::move(pOut)),
      m_abMessage(kMessageCapacity),
      m_assembler(m_abMessage),
      m_pWriter(std::make_unique<CPacedWriter>(pacing,
                                               [this](std::span<const std::uint8_t> bytes) { return Write(bytes); }))
{
}

CAlsaRawMidiLink::~CAlsaRawMidiLink()
{
    m_stop.Signal();
    if (m_receiver.joinable())
        m_receiver.join();
    m_pWriter.reset();
}

bool CAlsaRawMidiLink::Start(CVirtualDevice& device)
{
    // A VirMIDI device drops what the sequencer sends it until its reader has
    // read once, and a gadget's what arrives before the first read: read now,
    // before anyone is told that the module is there.
    if (!ReadAvailable(device))
        return false;
    m_receiver = std::thread([this, &device] { Receive(device); });
    return true;
}

void CAlsaRawMidiLink::Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay)
{
    if (!IsUnplugged())
        m_pWriter->Send(std::move(message), extraDelay);
}

void CAlsaRawMidiLink::Receive(CVirtualDevice& device)
{
    const int nFds = snd_rawmidi_poll_descriptors_count(m_pIn.get());
    std::vector<pollfd> aFds(static_cast<std::size_t>(nFds));
    snd_rawmidi_poll_descriptors(m_pIn.get(), aFds.data(), static_cast<unsigned int>(nFds));
    while (!IsUnplugged() && WaitForDevice(m_stop, aFds)) {
        if (!ReadAvailable(device)) {
            // The device went away under the module: as if unplugged.
            Unplug();
            return;
        }
    }
}

bool CAlsaRawMidiLink::ReadAvailable(CVirtualDevice& device)
{
    std::uint8_t abBuffer[4096];
    for (;;) {
        const ssize_t nRead = snd_rawmidi_read(m_pIn.get(), abBuffer, sizeof abBuffer);
        if (nRead == -EAGAIN)
            return true;
        if (nRead < 0)
            return false;
        for (ssize_t i = 0; i < nRead && !IsUnplugged(); ++i) {
            if (const auto message = m_assembler.Push(abBuffer[i]))
                device.OnMessage(*message);
        }
    }
}

bool CAlsaRawMidiLink::Write(std::span<const std::uint8_t> bytes)
{
    const int nFds = snd_rawmidi_poll_descriptors_count(m_pOut.get());
    std::vector<pollfd> aFds(static_cast<std::size_t>(nFds));
    snd_rawmidi_poll_descriptors(m_pOut.get(), aFds.data(), static_cast<unsigned int>(nFds));
    while (!bytes.empty()) {
        const ssize_t nWritten = snd_rawmidi_write(m_pOut.get(), bytes.data(), bytes.size());
        if (nWritten > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(nWritten));
            continue;
        }
        if (nWritten != -EAGAIN && nWritten != 0)
            return false;
        // The device's buffer is full: wait until it takes more, or until stopping.
        if (!WaitForDevice(m_stop, aFds))
            return false;
    }
    return true;
}
