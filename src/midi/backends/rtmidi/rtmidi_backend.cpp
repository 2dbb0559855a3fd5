#include "midi/backends/rtmidi/rtmidi_backend.h"

#include "midi/backends/rtmidi/client_name.h"
#include "midi/backends/rtmidi/rtmidi_input.h"
#include "midi/backends/rtmidi/rtmidi_output.h"

#if defined(__linux__)
#include "midi/backends/rtmidi/alsa_sequencer.h"
#endif

namespace {

bool IsOwnPort(const std::string& strName)
{
    const std::string strPrefix = std::string(kClientName) + ":";
    return strName.starts_with(strPrefix);
}

template <class TMidi>
std::vector<std::pair<unsigned int, std::string>> ListPorts(TMidi* pMidi)
{
    std::vector<std::pair<unsigned int, std::string>> ports;
    if (!pMidi)
        return ports;
    try {
        const unsigned int nCount = pMidi->getPortCount();
        for (unsigned int i = 0; i < nCount; ++i) {
            std::string strName = pMidi->getPortName(i);
            if (!strName.empty() && !IsOwnPort(strName))
                ports.emplace_back(i, std::move(strName));
        }
    } catch (...) {
        ports.clear();
    }
    return ports;
}

}  // namespace

CRtMidiBackend::CRtMidiBackend(RtMidi::Api eApi) : m_eApi(eApi)
{
#if defined(__linux__)
    // RtMidi prints to stderr when the sequencer is missing; ask first.
    if (eApi == RtMidi::LINUX_ALSA && !AlsaSequencerPresent())
        return;
#endif
    try {
        m_pInputs = std::make_unique<RtMidiIn>(eApi, kClientName);
        m_enumErrors.Attach(*m_pInputs);
        m_pOutputs = std::make_unique<RtMidiOut>(eApi, kClientName);
        m_enumErrors.Attach(*m_pOutputs);
    } catch (...) {
        m_pInputs.reset();
        m_pOutputs.reset();
    }
}

CRtMidiBackend::~CRtMidiBackend() = default;

int CRtMidiBackend::InputCount() const
{
    return static_cast<int>(ListInputs().size());
}

int CRtMidiBackend::OutputCount() const
{
    return static_cast<int>(ListOutputs().size());
}

std::optional<std::string> CRtMidiBackend::InputName(int nIndex) const
{
    if (auto port = At(ListInputs(), nIndex))
        return port->second;
    return std::nullopt;
}

std::optional<std::string> CRtMidiBackend::OutputName(int nIndex) const
{
    if (auto port = At(ListOutputs(), nIndex))
        return port->second;
    return std::nullopt;
}

std::unique_ptr<CMidiInputConnection> CRtMidiBackend::OpenInput(int nIndex, SysExCallback onSysEx)
{
    if (auto port = At(ListInputs(), nIndex))
        return CRtMidiInput::Open(m_eApi, port->first, std::move(onSysEx));
    return nullptr;
}

std::unique_ptr<CMidiOutputConnection> CRtMidiBackend::OpenOutput(int nIndex)
{
    // RtMidi offers no mapper: index -1 names no port.
    if (auto port = At(ListOutputs(), nIndex))
        return CRtMidiOutput::Open(m_eApi, port->first);
    return nullptr;
}

CRtMidiBackend::PortList CRtMidiBackend::ListInputs() const
{
    std::lock_guard lock(m_mutex);
    return ListPorts(m_pInputs.get());
}

CRtMidiBackend::PortList CRtMidiBackend::ListOutputs() const
{
    std::lock_guard lock(m_mutex);
    return ListPorts(m_pOutputs.get());
}

std::optional<CRtMidiBackend::PortList::value_type> CRtMidiBackend::At(const PortList& ports, int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(ports.size()))
        return std::nullopt;
    return ports[nIndex];
}
