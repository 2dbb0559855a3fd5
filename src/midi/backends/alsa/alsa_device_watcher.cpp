/*
 * Posts a command to the loop when the usable ports have really changed. Each announcement makes
 * OnAnnounce list the ports again on the client's reading thread and compare them with the last
 * list.
 */
#include "midi/backends/alsa/alsa_device_watcher.h"

#include "platform/loop.h"

#include <utility>

CAlsaDeviceWatcher::CAlsaDeviceWatcher(CLoop& loop, std::shared_ptr<CAlsaClient> pClient)
    : m_loop(loop), m_pClient(std::move(pClient))
{
    // Listed before watching starts: from then on the reading thread uses m_aLast, without a lock.
    m_aLast = ListPorts();
    m_bWatching = m_pClient->WatchAnnouncements([this] { OnAnnounce(); });
}

CAlsaDeviceWatcher::~CAlsaDeviceWatcher()
{
    if (m_bWatching)
        m_pClient->StopWatchingAnnouncements();
}

void CAlsaDeviceWatcher::OnAnnounce()
{
    std::vector<SPort> aNow = ListPorts();
    if (aNow != m_aLast) {
        m_aLast = std::move(aNow);
        m_loop.Post(kDeviceListChangedCommand);
    }
}

std::vector<CAlsaDeviceWatcher::SPort> CAlsaDeviceWatcher::ListPorts() const
{
    constexpr unsigned int kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    constexpr unsigned int kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

    std::vector<SPort> aPorts;
    for (const SAlsaPortInfo& port : m_pClient->Ports()) {
        // Only complete read or write pairs are kept, so a change in other capability bits does
        // not count as a change.
        const unsigned int nOpenCaps = ((port.nCaps & kReadable) == kReadable ? kReadable : 0) |
                                       ((port.nCaps & kWritable) == kWritable ? kWritable : 0);
        if (nOpenCaps)
            aPorts.push_back({port.addr.client, port.addr.port, nOpenCaps, port.strPortName});
    }
    return aPorts;
}
