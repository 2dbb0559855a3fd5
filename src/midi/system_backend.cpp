#include "midi/system_backend.h"

#include "midi/polling_device_watcher.h"

#include <utility>

#if defined(__EMSCRIPTEN__)
#include "midi/backends/webmidi/webmidi_access.h"
#include "midi/backends/webmidi/webmidi_backend.h"
#include "midi/backends/webmidi/webmidi_device_watcher.h"
#elif defined(_WIN32)
#include "midi/backends/winmm/winmm_backend.h"
#elif defined(__linux__)
#include "midi/backends/alsa/alsa_backend.h"
#include "midi/backends/alsa/alsa_device_watcher.h"
#include "midi/backends/alsa/alsa_sequencer.h"
#else
#include "midi/backends/rtmidi/rtmidi_backend.h"
#endif

std::unique_ptr<CMidiPortBackend> CreateSystemBackend()
{
#if defined(__EMSCRIPTEN__)
    return std::make_unique<CWebMidiBackend>();
#elif defined(__linux__)
    return std::make_unique<CAlsaBackend>();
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
#if defined(__EMSCRIPTEN__)
    if (!WebMidi::HasAccess())
        return "the page has no access to MIDI";
#elif defined(__linux__)
    if (const int nError = AlsaSequencerOpenError(); nError < 0)
        return AlsaSequencerFailure(nError);
#endif
    return std::nullopt;
}

std::unique_ptr<CDeviceWatcher> CreateSystemDeviceWatcher([[maybe_unused]] CLoop& loop,
                                                          [[maybe_unused]] CWorkScheduler& scheduler,
                                                          [[maybe_unused]] CMidiPortBackend& backend)
{
#if defined(__EMSCRIPTEN__)
    return std::make_unique<CWebMidiDeviceWatcher>(loop);
#elif defined(_WIN32)
    // The system tells every top-level window itself: the loop's window
    // passes WM_DEVICECHANGE on to the frame, so nothing needs watching here.
    return nullptr;
#else
#if defined(__linux__)
    // The sequencer's announcements reach the program's one client. Without
    // a sequencer yet there are none to read; comparing the lists notices it
    // appearing along with the first USB MIDI device.
    if (const auto* pAlsa = dynamic_cast<const CAlsaBackend*>(&backend)) {
        if (auto pClient = pAlsa->Client()) {
            if (auto pWatcher = std::make_unique<CAlsaDeviceWatcher>(loop, std::move(pClient)); pWatcher->IsAvailable())
                return pWatcher;
        }
    }
#endif
    return std::make_unique<CPollingDeviceWatcher>(loop, scheduler, backend);
#endif
}
