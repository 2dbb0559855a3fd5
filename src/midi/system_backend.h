#pragma once

#include "midi/device_watcher.h"
#include "midi/port_backend.h"

#include <memory>
#include <optional>
#include <string>

class CLoop;
class CWorkScheduler;

// The platform's MIDI ports: WinMM directly on Windows, the ALSA sequencer
// directly on Linux, and CoreMIDI through RtMidi on macOS.
std::unique_ptr<CMidiPortBackend> CreateSystemBackend();

// Why the platform's MIDI service cannot be used now, for a message (on Linux
// "cannot open the ALSA sequencer /dev/snd/seq: Permission denied"); nothing
// when it can, or when the platform gives no reason.
std::optional<std::string> SystemMidiUnavailableReason();

// The platform's device-list watcher over that backend: on Linux the ALSA
// sequencer's announcements, read by the system backend's client; a
// comparison of the port lists every 500 ms on the scheduler for any other
// backend and on a Linux that has no sequencer (yet). None on Windows, where
// WM_DEVICECHANGE reaches the loop's window.
std::unique_ptr<CDeviceWatcher> CreateSystemDeviceWatcher(CLoop& loop, CWorkScheduler& scheduler,
                                                          CMidiPortBackend& backend);
