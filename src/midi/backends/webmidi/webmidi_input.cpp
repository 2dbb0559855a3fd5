/*
 * Opens a Web MIDI input and hands its system exclusive messages to a callback. The browser's
 * message handler calls an exported C function, which leads to OnMessage. JavaScript knows the
 * connection by its address alone, so the entry made in Open must be gone before the object is,
 * which the destructor sees to.
 */
#include "midi/backends/webmidi/webmidi_input.h"

#include "midi/backends/webmidi/webmidi_access.h"

#include <emscripten.h>

// The port is kept by the connection's address. Its messages are copied into
// the program's memory for the time of the call.
EM_JS(int, zvk_webmidi_open_input, (int nIndex, CWebMidiInput* pInput), {
    const access = Module.zvkMidiAccess;
    if (!access)
        return 0;
    const port = Array.from(access.inputs.values()).filter((port) => port.state === 'connected')[nIndex];
    if (!port)
        return 0;
    Module.zvkOpenInputs = Module.zvkOpenInputs || new Map();
    Module.zvkOpenInputs.set(pInput, port);
    port.onmidimessage = (event) => {
        const data = event.data;
        const pData = _malloc(data.length);
        HEAPU8.set(data, pData);
        Module._zvk_webmidi_received(pInput, pData, data.length);
        _free(pData);
    };
    return 1;
});

EM_JS(int, zvk_webmidi_input_connected, (CWebMidiInput* pInput), {
    const port = Module.zvkOpenInputs && Module.zvkOpenInputs.get(pInput);
    return port && port.state === 'connected' ? 1 : 0;
});

EM_JS(void, zvk_webmidi_stop_input, (CWebMidiInput* pInput), {
    const port = Module.zvkOpenInputs && Module.zvkOpenInputs.get(pInput);
    if (port)
        port.onmidimessage = null;
});

// The handler goes first, so that no later message is sent to an object being destroyed. A refused
// close is ignored.
EM_JS(void, zvk_webmidi_close_input, (CWebMidiInput* pInput), {
    const port = Module.zvkOpenInputs && Module.zvkOpenInputs.get(pInput);
    if (!port)
        return;
    port.onmidimessage = null;
    Module.zvkOpenInputs.delete(pInput);
    port.close().catch(() => {});
});

extern "C" EMSCRIPTEN_KEEPALIVE void zvk_webmidi_received(CWebMidiInput* pInput, const std::uint8_t* pData,
                                                          int nSize)
{
    pInput->OnMessage(std::span(pData, static_cast<std::size_t>(nSize)));
}

CWebMidiInput::CWebMidiInput(CMidiPortBackend::SysExCallback onSysEx) : m_onSysEx(std::move(onSysEx)) {}

std::unique_ptr<CWebMidiInput> CWebMidiInput::Open(int nIndex, CMidiPortBackend::SysExCallback onSysEx)
{
    const auto name = WebMidi::PortName(false, nIndex);
    if (!name)
        return nullptr;
    std::unique_ptr<CWebMidiInput> pInput(new CWebMidiInput(std::move(onSysEx)));
    pInput->m_strPortName = *name;
    // On failure the destructor runs for an address that was never registered, which the close
    // function passes over.
    if (!zvk_webmidi_open_input(nIndex, pInput.get()))
        return nullptr;
    return pInput;
}

CWebMidiInput::~CWebMidiInput()
{
    zvk_webmidi_close_input(this);
}

bool CWebMidiInput::Stop()
{
    m_bStopped = true;
    zvk_webmidi_stop_input(this);
    // Stopping leaves the map entry in place, so the port's state can still be asked; false means
    // the device has gone.
    return zvk_webmidi_input_connected(this) != 0;
}

// F0 7E 7F F7 is passed on, while a note such as 90 3C 64 fails the first-byte test.
void CWebMidiInput::OnMessage(std::span<const std::uint8_t> message)
{
    // Clock, notes and the like from the same port are none of the program's business.
    if (m_bStopped || message.empty() || message.front() != 0xF0)
        return;
    // The bytes are freed once this call returns, so the callback must copy what it keeps.
    m_onSysEx(message);
}
