#pragma once

#include "midi/backends/alsa/alsa_client.h"
#include "midi/device_watcher.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLoop;

// Notices device-list changes from the ALSA sequencer's announcements (a
// client or port appearing or going away), read by the program's client on
// its thread. A notice is posted only when the set of ports that others can
// connect to did change: the program's own connections come and go without
// counting as a change, and its client and ports stay for its whole life.
class CAlsaDeviceWatcher final : public CDeviceWatcher {
public:
    CAlsaDeviceWatcher(CLoop& loop, std::shared_ptr<CAlsaClient> pClient);
    CAlsaDeviceWatcher(const CAlsaDeviceWatcher&) = delete;
    CAlsaDeviceWatcher& operator=(const CAlsaDeviceWatcher&) = delete;
    // Nothing is posted after this returns.
    ~CAlsaDeviceWatcher() override;

    // False when the announcements could not be subscribed to, and once
    // reading from the sequencer failed.
    bool IsAvailable() const override { return m_bWatching && !m_pClient->HasFailed(); }

private:
    struct SPort {
        int nClient;
        int nPort;
        unsigned int nCaps;
        std::string strName;
        bool operator==(const SPort&) const = default;
    };

    void OnAnnounce();
    std::vector<SPort> ListPorts() const;

    CLoop& m_loop;
    const std::shared_ptr<CAlsaClient> m_pClient;
    // Used on the client's reading thread only, once watching began.
    std::vector<SPort> m_aLast;
    bool m_bWatching = false;
};
