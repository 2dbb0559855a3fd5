#include "midi/system_backend.h"

#include "midi/polling_device_watcher.h"

#if defined(_WIN32)
#include "midi/backends/winmm/winmm_backend.h"
#else
#include "midi/backends/rtmidi/rtmidi_backend.h"
#endif

#if defined(__linux__)
#include "midi/backends/rtmidi/alsa_device_watcher.h"
#include "midi/backends/rtmidi/alsa_sequencer.h"
#endif

std::unique_ptr<CMidiPortBackend> CreateSystemBackend()
{
#if defined(__linux__)
    return std::make_unique<CRtMidiBackend>(RtMidi::LINUX_ALSA);
#elif defined(_WIN32)
    return std::make_unique<CWinMMBackend>();
#elif defined(__APPLE__)
    return std::make_unique<CRtMidiBackend>(RtMidi::MACOSX_CORE);
#else
#error "No MIDI API for this platform"
#endif
}

std::optional<std::string> SystemMidiUnavailableReason()
{
#if defined(__linux__)
    if (const int nError = AlsaSequencerOpenError(); nError < 0)
        return AlsaSequencerFailure(nError);
#endif
    return std::nullopt;
}

std::unique_ptr<CDeviceWatcher> CreateSystemDeviceWatcher([[maybe_unused]] CLoop& loop,
                                                          [[maybe_unused]] CWorkScheduler& scheduler,
                                                          [[maybe_unused]] CMidiPortBackend& backend)
{
#if defined(_WIN32)
    // The system tells every top-level window itself: the loop's window
    // passes WM_DEVICECHANGE on to the frame, so nothing needs watching here.
    return nullptr;
#else
#if defined(__linux__)
    // Without a sequencer yet there are no announcements to read; comparing
    // the lists notices it appearing along with the first USB MIDI device.
    if (auto pWatcher = std::make_unique<CAlsaDeviceWatcher>(loop); pWatcher->IsAvailable())
        return pWatcher;
#endif
    return std::make_unique<CPollingDeviceWatcher>(loop, scheduler, backend);
#endif
}
