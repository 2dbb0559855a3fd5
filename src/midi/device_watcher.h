#pragma once

#include <cstdint>

// Watches the system's list of MIDI devices and posts kDeviceListChangedCommand
// to the main window each time it changed: the stand-in for the window
// message WM_DEVICECHANGE with DBT_DEVNODES_CHANGED. The command is handled on
// the user-interface thread like any other.
class CDeviceWatcher {
public:
    // The number of the window message that the command stands in for.
    static constexpr std::uint32_t kDeviceListChangedCommand = 0x0219;

    virtual ~CDeviceWatcher() = default;

    // False where the system offers nothing to watch (no MIDI service); such a
    // watcher never posts.
    virtual bool IsAvailable() const = 0;
};
