#include "midi/backends/webmidi/webmidi_output.h"

#include "midi/backends/webmidi/webmidi_access.h"

#include <emscripten.h>

EM_JS(int, zvk_webmidi_open_output, (int nIndex, CWebMidiOutput* pOutput), {
    const access = Module.zvkMidiAccess;
    if (!access)
        return 0;
    const port = Array.from(access.outputs.values()).filter((port) => port.state === 'connected')[nIndex];
    if (!port)
        return 0;
    Module.zvkOpenOutputs = Module.zvkOpenOutputs || new Map();
    Module.zvkOpenOutputs.set(pOutput, port);
    port.open().catch(() => {});
    return 1;
});

// send() refuses (throws) when the port has gone or the message is not one
// the browser lets the page send.
EM_JS(int, zvk_webmidi_send, (CWebMidiOutput* pOutput, const std::uint8_t* pData, int nSize), {
    const port = Module.zvkOpenOutputs && Module.zvkOpenOutputs.get(pOutput);
    if (!port || port.state !== 'connected')
        return 0;
    try {
        port.send(HEAPU8.slice(pData, pData + nSize));
        return 1;
    } catch (error) {
        return 0;
    }
});

// The port is left open: closing an output drops what the browser has not
// yet sent, and the last message before a close may be the one that takes
// the module out of its update mode.
EM_JS(void, zvk_webmidi_close_output, (CWebMidiOutput* pOutput), {
    if (Module.zvkOpenOutputs)
        Module.zvkOpenOutputs.delete(pOutput);
});

std::unique_ptr<CWebMidiOutput> CWebMidiOutput::Open(int nIndex)
{
    const auto name = WebMidi::PortName(true, nIndex);
    if (!name)
        return nullptr;
    std::unique_ptr<CWebMidiOutput> pOutput(new CWebMidiOutput());
    pOutput->m_strPortName = *name;
    if (!zvk_webmidi_open_output(nIndex, pOutput.get()))
        return nullptr;
    return pOutput;
}

CWebMidiOutput::~CWebMidiOutput()
{
    zvk_webmidi_close_output(this);
}

bool CWebMidiOutput::Send(std::span<const std::uint8_t> message)
{
    return zvk_webmidi_send(this, message.data(), static_cast<int>(message.size())) != 0;
}
