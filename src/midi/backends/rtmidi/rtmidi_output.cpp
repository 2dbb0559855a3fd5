#include "midi/backends/rtmidi/rtmidi_output.h"

#include "midi/backends/rtmidi/client_name.h"

std::unique_ptr<CRtMidiOutput> CRtMidiOutput::Open(RtMidi::Api eApi, unsigned int nPort)
{
    std::unique_ptr<CRtMidiOutput> pOutput(new CRtMidiOutput);
    try {
        pOutput->m_pMidiOut = std::make_unique<RtMidiOut>(eApi, kClientName);
        pOutput->m_errors.Attach(*pOutput->m_pMidiOut);
        pOutput->m_pMidiOut->openPort(nPort, kClientName);
        if (pOutput->m_errors.Take() || !pOutput->m_pMidiOut->isPortOpen())
            return nullptr;
    } catch (...) {
        return nullptr;
    }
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
    try {
        m_pMidiOut->sendMessage(message.data(), message.size());
    } catch (...) {
        return false;
    }
    return !m_errors.Take();
}
