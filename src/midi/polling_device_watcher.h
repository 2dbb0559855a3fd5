#pragma once

#include "midi/device_watcher.h"

#include <chrono>
#include <memory>

class CLoop;
class CMidiPortBackend;
class CWorkScheduler;

// Notices device-list changes by comparing the backend's port lists every
// 500 ms, for systems that announce nothing. The comparison runs as the
// scheduler's work; the notice reaches the user-interface thread as a command.
class CPollingDeviceWatcher final : public CDeviceWatcher {
public:
    static constexpr std::chrono::milliseconds kInterval{500};

    CPollingDeviceWatcher(CLoop& loop, CWorkScheduler& scheduler, CMidiPortBackend& backend);
    // No comparison runs after this returns.
    ~CPollingDeviceWatcher() override;

    bool IsAvailable() const override { return true; }

private:
    struct SState;

    static void Poll(const std::shared_ptr<SState>& pState);

    // Shared with the scheduled comparisons, which may outlive the watcher.
    std::shared_ptr<SState> m_pState;
};
