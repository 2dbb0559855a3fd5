#include "midi/backends/webmidi/webmidi_access.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

// The page leaves the access in Module.zvkMidiAccess. Ports that went away
// stay in the browser's maps as "disconnected" and are not listed.
EM_JS(int, zvk_webmidi_has_access, (), { return Module.zvkMidiAccess ? 1 : 0; });

EM_JS(int, zvk_webmidi_port_count, (int bOutputs), {
    const access = Module.zvkMidiAccess;
    if (!access)
        return 0;
    let nCount = 0;
    for (const port of (bOutputs ? access.outputs : access.inputs).values())
        if (port.state === 'connected')
            ++nCount;
    return nCount;
});

// The name in memory the caller frees; null for no such port.
EM_JS(char*, zvk_webmidi_port_name, (int bOutputs, int nIndex), {
    const access = Module.zvkMidiAccess;
    if (!access)
        return 0;
    const ports = Array.from((bOutputs ? access.outputs : access.inputs).values())
                      .filter((port) => port.state === 'connected');
    const port = ports[nIndex];
    if (!port)
        return 0;
    const name = port.name || "";
    const nSize = lengthBytesUTF8(name) + 1;
    const pName = _malloc(nSize);
    stringToUTF8(name, pName, nSize);
    return pName;
});

namespace WebMidi {

bool HasAccess()
{
    return zvk_webmidi_has_access() != 0;
}

int PortCount(bool bOutputs)
{
    return zvk_webmidi_port_count(bOutputs ? 1 : 0);
}

std::optional<std::string> PortName(bool bOutputs, int nIndex)
{
    const std::unique_ptr<char, decltype(&std::free)> pName(zvk_webmidi_port_name(bOutputs ? 1 : 0, nIndex),
                                                            &std::free);
    if (!pName)
        return std::nullopt;
    return std::string(pName.get());
}

}  // namespace WebMidi
