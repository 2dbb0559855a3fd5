#include "midi/system_backend.h"

#include "midi/backends/rtmidi/rtmidi_backend.h"

#if defined(__linux__)
#include "midi/backends/rtmidi/alsa_device_watcher.h"
#else
#include "midi/polling_device_watcher.h"
#endif

std::unique_ptr<CMidiPortBackend> CreateSystemBackend()
{
#if defined(__linux__)
    return std::make_unique<CRtMidiBackend>(RtMidi::LINUX_ALSA);
#elif defined(_WIN32)
    return std::make_unique<CRtMidiBackend>(RtMidi::WINDOWS_MM);
#elif defined(__APPLE__)
    return std::make_unique<CRtMidiBackend>(RtMidi::MACOSX_CORE);
#else
#error "No MIDI API for this platform"
#endif
}

std::unique_ptr<CDeviceWatcher> CreateSystemDeviceWatcher(CLoop& loop, [[maybe_unused]] CWorkScheduler& scheduler,
                                                          [[maybe_unused]] CMidiPortBackend& backend)
{
#if defined(__linux__)
    return std::make_unique<CAlsaDeviceWatcher>(loop);
#else
    return std::make_unique<CPollingDeviceWatcher>(loop, scheduler, backend);
#endif
}
