/*
 * Lists and opens MIDI ports through RtMidi. Counts, names and opens each take a fresh list under
 * the mutex, after Connect has created the enumeration objects if they are missing. An index is
 * therefore looked up in the list of that moment, which may differ from the one the caller
 * counted, and opening hands on the port's identity instead of the index.
 */
#include "midi/backends/rtmidi/rtmidi_backend.h"

#include "midi/backends/client_name.h"
#include "midi/backends/rtmidi/rtmidi_input.h"
#include "midi/backends/rtmidi/rtmidi_output.h"

#include <utility>

CRtMidiBackend::CRtMidiBackend(RtMidi::Api eApi) : m_eApi(eApi)
{
    // Connect expects the lock. If it fails here, both objects stay null and a later call tries
    // again.
    std::lock_guard lock(m_mutex);
    Connect();
}

CRtMidiBackend::~CRtMidiBackend() = default;

bool CRtMidiBackend::IsAvailable() const
{
    std::lock_guard lock(m_mutex);
    Connect();
    return m_pInputs && m_pOutputs;
}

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
    if (auto id = RtMidiPortAt(ListInputs(), nIndex))
        return id->strName;
    return std::nullopt;
}

std::optional<std::string> CRtMidiBackend::OutputName(int nIndex) const
{
    if (auto id = RtMidiPortAt(ListOutputs(), nIndex))
        return id->strName;
    return std::nullopt;
}

std::unique_ptr<CMidiInputConnection> CRtMidiBackend::OpenInput(int nIndex, SysExCallback onSysEx)
{
    // The mutex is held only while listing, so opening the port does not block other listings.
    const std::optional<SRtMidiPortId> id = RtMidiPortAt(ListInputs(), nIndex);
    if (!id)
        return nullptr;
    return CRtMidiInput::Open(m_eApi, *id, std::move(onSysEx));
}

std::unique_ptr<CMidiOutputConnection> CRtMidiBackend::OpenOutput(int nIndex)
{
    // RtMidi offers no mapper: index -1 names no port.
    if (auto id = RtMidiPortAt(ListOutputs(), nIndex))
        return CRtMidiOutput::Open(m_eApi, *id);
    return nullptr;
}

RtMidiPortList CRtMidiBackend::ListInputs() const
{
    std::lock_guard lock(m_mutex);
    Connect();
    // Still null after Connect means there is no MIDI service now, which reads as an empty list.
    return m_pInputs ? ListRtMidiPorts(m_eApi, *m_pInputs) : RtMidiPortList{};
}

RtMidiPortList CRtMidiBackend::ListOutputs() const
{
    std::lock_guard lock(m_mutex);
    Connect();
    return m_pOutputs ? ListRtMidiPorts(m_eApi, *m_pOutputs) : RtMidiPortList{};
}

void CRtMidiBackend::Connect() const
{
    if (m_pInputs && m_pOutputs)
        return;
    // RtMidi's constructors can throw; caught here, that only means the service is not available
    // yet.
    try {
        m_pInputs = std::make_unique<RtMidiIn>(m_eApi, kClientName);
        m_enumErrors.Attach(*m_pInputs);
        m_pOutputs = std::make_unique<RtMidiOut>(m_eApi, kClientName);
        m_enumErrors.Attach(*m_pOutputs);
    } catch (...) {
        // Both or neither: if the input object was made and the output object threw, the input
        // object goes too, and the next call starts over with a new pair.
        m_pInputs.reset();
        m_pOutputs.reset();
    }
}
