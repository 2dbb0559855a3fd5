#include "midi/backends/rtmidi/rtmidi_input.h"

#include "midi/backends/client_name.h"
#include "midi/sysex_data.h"

#include <span>
#include <utility>

std::unique_ptr<CRtMidiInput> CRtMidiInput::Open(RtMidi::Api eApi, const SRtMidiPortId& id,
                                                 CMidiPortBackend::SysExCallback onSysEx)
{
    std::unique_ptr<CRtMidiInput> pInput(new CRtMidiInput(std::move(onSysEx)));
    try {
        pInput->m_pMidiIn = std::make_unique<RtMidiIn>(eApi, kClientName);
        pInput->m_errors.Attach(*pInput->m_pMidiIn);
        // SysEx must come through; clock and active sensing are of no use.
        pInput->m_pMidiIn->ignoreTypes(false, true, true);
        pInput->m_pMidiIn->setCallback(&OnMessage, pInput.get());
        // RtMidi's indexes are those of this object's list, which may differ
        // from the backend's by now: the port is looked up here and opened at
        // once, so that no other port opens (least of all one of the program's
        // own, which would echo its requests back as replies).
        const std::optional<unsigned int> nPort = FindRtMidiPort(ListRtMidiPorts(eApi, *pInput->m_pMidiIn), id);
        if (!nPort)
            return nullptr;
        pInput->m_pMidiIn->openPort(*nPort, kClientName);
        if (pInput->m_errors.Take() || !pInput->m_pMidiIn->isPortOpen())
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    pInput->m_strPortName = id.strName;
    return pInput;
}

CRtMidiInput::CRtMidiInput(CMidiPortBackend::SysExCallback onSysEx) : m_onSysEx(std::move(onSysEx)) {}

CRtMidiInput::~CRtMidiInput()
{
    try {
        if (m_pMidiIn)
            m_pMidiIn->closePort();
    } catch (...) {
        // Closing is best effort; destroying the object below stops its thread.
    }
    m_pMidiIn.reset();
}

bool CRtMidiInput::Stop()
{
    // RtMidi cannot tell whether the device is still there.
    m_bStopped = true;
    return true;
}

void CRtMidiInput::OnMessage(double, std::vector<unsigned char>* pMessage, void* pSelf)
{
    auto& self = *static_cast<CRtMidiInput*>(pSelf);
    if (self.m_bStopped || !pMessage)
        return;
    // RtMidi gathers a SysEx message and hands it over whole, in one call. A
    // single message of 2,097,152 bytes or more therefore overruns the receive
    // queue and is lost; the module's replies are far shorter.
    const std::span<const std::uint8_t> data(pMessage->data(), pMessage->size());
    if (!IsSysExData(data))
        return;
    // Nothing may escape into RtMidi's thread.
    try {
        self.m_onSysEx(data);
    } catch (...) {
    }
}
