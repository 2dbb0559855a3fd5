#pragma once

#include "midi/device_watcher.h"

class CLoop;

// Notices device-list changes from the MIDIAccess's statechange events. Only
// a port's state counts (a device came or went); its connection changes too
// when this program or another opens or closes it, which is no change of the
// list.
class CWebMidiDeviceWatcher final : public CDeviceWatcher {
public:
    explicit CWebMidiDeviceWatcher(CLoop& loop);
    CWebMidiDeviceWatcher(const CWebMidiDeviceWatcher&) = delete;
    CWebMidiDeviceWatcher& operator=(const CWebMidiDeviceWatcher&) = delete;
    // Nothing is posted after this returns.
    ~CWebMidiDeviceWatcher() override;

    bool IsAvailable() const override { return m_bWatching; }

    // A port's state changed.
    void OnChanged();

private:
    CLoop& m_loop;
    bool m_bWatching = false;
};
