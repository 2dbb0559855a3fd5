/*
 * Turns the browser's statechange events into a command posted to the program's loop. The
 * constructor registers a JavaScript listener under the watcher's address. The listener calls an
 * exported C function that leads to OnChanged, and the destructor removes it by the same address.
 */
#include "midi/backends/webmidi/webmidi_device_watcher.h"

#include "platform/loop.h"

#include <emscripten.h>

// Each port's last known state, by its id, so that a statechange event that
// only tells of a connection opened or closed is passed over.
EM_JS(int, zvk_webmidi_watch, (CWebMidiDeviceWatcher* pWatcher), {
    const access = Module.zvkMidiAccess;
    if (!access)
        return 0;
    const states = new Map();
    for (const ports of [access.inputs, access.outputs])
        for (const port of ports.values())
            states.set(port.type + port.id, port.state);
    const onStateChange = (event) => {
        const port = event.port;
        const key = port.type + port.id;
        if (states.get(key) === port.state)
            return;
        states.set(key, port.state);
        Module._zvk_webmidi_changed(pWatcher);
    };
    access.addEventListener('statechange', onStateChange);
    Module.zvkWatchers = Module.zvkWatchers || new Map();
    Module.zvkWatchers.set(pWatcher, onStateChange);
    return 1;
});

// removeEventListener needs the very function object that was added, hence the map. Without an
// entry, as when there was no access to watch, this does nothing.
EM_JS(void, zvk_webmidi_unwatch, (CWebMidiDeviceWatcher* pWatcher), {
    const onStateChange = Module.zvkWatchers && Module.zvkWatchers.get(pWatcher);
    if (!onStateChange)
        return;
    Module.zvkMidiAccess.removeEventListener('statechange', onStateChange);
    Module.zvkWatchers.delete(pWatcher);
});

// C linkage and the keep-alive mark let the listener reach this as Module._zvk_webmidi_changed.
extern "C" EMSCRIPTEN_KEEPALIVE void zvk_webmidi_changed(CWebMidiDeviceWatcher* pWatcher)
{
    pWatcher->OnChanged();
}

CWebMidiDeviceWatcher::CWebMidiDeviceWatcher(CLoop& loop) : m_loop(loop)
{
    m_bWatching = zvk_webmidi_watch(this) != 0;
}

CWebMidiDeviceWatcher::~CWebMidiDeviceWatcher()
{
    zvk_webmidi_unwatch(this);
}

void CWebMidiDeviceWatcher::OnChanged()
{
    m_loop.Post(kDeviceListChangedCommand);
}
