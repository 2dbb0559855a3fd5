#include "midi/backends/rtmidi/rtmidi_output.h"

#include "midi/backends/client_name.h"

std::unique_ptr<CRtMidiOutput> CRtMidiOutput::Open(RtMidi::Api eApi, const SRtMidiPortId& id)
{
    std::unique_ptr<CRtMidiOutput> pOutput(new CRtMidiOutput);
    try {
        pOutput->m_pMidiOut = std::make_unique<RtMidiOut>(eApi, kClientName);
        pOutput->m_errors.Attach(*pOutput->m_pMidiOut);
        // Looked up in this object's own list and opened at once, as the
        // backend's indexes may be out of date by now.
        const std::optional<unsigned int> nPort = FindRtMidiPort(ListRtMidiPorts(eApi, *pOutput->m_pMidiOut), id);
        if (!nPort)
            return nullptr;
        pOutput->m_pMidiOut->openPort(*nPort, kClientName);
        if (pOutput->m_errors.Take() || !pOutput->m_pMidiOut->isPortOpen())
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    pOutput->m_strPortName = id.strName;
    return pOutput;
}

CRtMidiOutput::~CRtMidiOutput()
{
    try {
        if (m_pMidiOut)
            m_pMidiOut->closePort();
    } catch (...) {
        // Closing is best effort; the object is destroyed below either way.
    }
    m_pMidiOut.reset();
}

bool CRtMidiOutput::Send(std::span<const std::uint8_t> message)
{
    m_errors.Take();
    // RtMidi's WinMM send returns only once a SysEx message has left: about
    // 0.9 s for a Download request of 2,821 bytes at 31.25 kbaud, all on the
    // user-interface thread. That is acceptable as the engine sends one
    // request at a time and waits for its reply anyway.
    try {
        m_pMidiOut->sendMessage(message.data(), message.size());
    } catch (...) {
        return false;
    }
    return !m_errors.Take();
}
