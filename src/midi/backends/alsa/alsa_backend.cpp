/*
 * Turns the sequencer's port table into the indexed input and output lists of the port interface,
 * and opens links on the shared client. Every count, name and open goes through List, which asks
 * the client afresh, so an index holds only as long as the ports stay the same. PortAt turns an
 * index into an address and names, and the opens hand that address to the client.
 */
#include "midi/backends/alsa/alsa_backend.h"

#include "midi/backends/alsa/alsa_input.h"
#include "midi/backends/alsa/alsa_output.h"

#include <utility>

CAlsaBackend::CAlsaBackend()
{
    // An early attempt whose result may be null; each later call to Client tries again.
    Client();
}

CAlsaBackend::~CAlsaBackend() = default;

std::shared_ptr<CAlsaClient> CAlsaBackend::Client() const
{
    std::lock_guard lock(m_mutex);
    // Drops only this reference: whoever else holds the failed client keeps it alive until they
    // let go, while new calls get a fresh one.
    if (m_pClient && m_pClient->HasFailed())
        m_pClient.reset();
    if (!m_pClient)
        m_pClient = CAlsaClient::Open();
    return m_pClient;
}

int CAlsaBackend::InputCount() const
{
    return static_cast<int>(List(true).size());
}

int CAlsaBackend::OutputCount() const
{
    return static_cast<int>(List(false).size());
}

std::optional<std::string> CAlsaBackend::InputName(int nIndex) const
{
    if (auto port = PortAt(true, nIndex))
        return port->strName;
    return std::nullopt;
}

std::optional<std::string> CAlsaBackend::OutputName(int nIndex) const
{
    if (auto port = PortAt(false, nIndex))
        return port->strName;
    return std::nullopt;
}

std::optional<std::string> CAlsaBackend::InputDisplayName(int nIndex) const
{
    if (auto port = PortAt(true, nIndex))
        return port->strPortName;
    return std::nullopt;
}

std::unique_ptr<CMidiInputConnection> CAlsaBackend::OpenInput(int nIndex, SysExCallback onSysEx)
{
    // Cleared first, so that an open failing for want of a client or port does not report the
    // previous open's reason.
    m_bLastOpenInUse = false;
    const std::shared_ptr<CAlsaClient> pClient = Client();
    const std::optional<SListedPort> port = PortAt(true, nIndex);
    if (!pClient || !port)
        return nullptr;
    const int nLink = pClient->ConnectInput(port->addr, std::move(onSysEx));
    if (nLink < 0) {
        m_bLastOpenInUse = IsAlsaPortInUseError(nLink);
        return nullptr;
    }
    // The connection gets the client and the link number, not the index, so later changes to the
    // list do not affect it.
    return std::make_unique<CAlsaInput>(pClient, nLink, port->strName);
}

std::unique_ptr<CMidiOutputConnection> CAlsaBackend::OpenOutput(int nIndex)
{
    m_bLastOpenInUse = false;
    const std::shared_ptr<CAlsaClient> pClient = Client();
    // The sequencer has no default output: index -1 names no port.
    const std::optional<SListedPort> port = PortAt(false, nIndex);
    if (!pClient || !port)
        return nullptr;
    const int nLink = pClient->ConnectOutput(port->addr);
    if (nLink < 0) {
        m_bLastOpenInUse = IsAlsaPortInUseError(nLink);
        return nullptr;
    }
    return std::make_unique<CAlsaOutput>(pClient, nLink, port->strName);
}

std::vector<std::string> CAlsaBackend::OutputWriters(int nIndex) const
{
    const std::shared_ptr<CAlsaClient> pClient = Client();
    const std::optional<SListedPort> port = PortAt(false, nIndex);
    if (!pClient || !port)
        return {};
    return pClient->PortWriters(port->addr);
}

std::vector<CAlsaBackend::SListedPort> CAlsaBackend::List(bool bReadable) const
{
    constexpr unsigned int kMidiTypes =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;
    // Both bits are needed: the access itself and leave for others to subscribe. For reading the
    // mask is 1 + 32 = 33; a port offering only 1 gives 1 after masking and is left out.
    const unsigned int nCaps = bReadable ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                         : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    const std::shared_ptr<CAlsaClient> pClient = Client();
    if (!pClient)
        return {};
    // The program's own ports are open to no subscription, so never listed.
    std::vector<SListedPort> aPorts;
    for (const SAlsaPortInfo& port : pClient->Ports()) {
        if ((port.nType & kMidiTypes) != 0 && (port.nCaps & nCaps) == nCaps)
            aPorts.push_back(
                {port.addr, AlsaListedPortName(port.strClientName, port.strPortName, port.addr), port.strPortName});
    }
    return aPorts;
}

std::optional<CAlsaBackend::SListedPort> CAlsaBackend::PortAt(bool bReadable, int nIndex) const
{
    std::vector<SListedPort> aPorts = List(bReadable);
    // With three ports, 0 to 2 are accepted; -1 and 3 name nothing. An empty list refuses every
    // index.
    if (nIndex < 0 || nIndex >= static_cast<int>(aPorts.size()))
        return std::nullopt;
    return std::move(aPorts[nIndex]);
}
