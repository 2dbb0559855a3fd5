/*
 * Takes a port list on construction, then compares a fresh one with it on each scheduled run,
 * posting the command on a difference and scheduling the next run itself.
 */
#include "midi/polling_device_watcher.h"

#include "midi/port_list.h"
#include "platform/loop.h"
#include "platform/work_scheduler.h"

#include <mutex>

struct CPollingDeviceWatcher::SState {
    SState(CLoop& l, CWorkScheduler& s, CMidiPortBackend& b) : loop(l), scheduler(s), backend(b) {}

    CLoop& loop;
    CWorkScheduler& scheduler;
    CMidiPortBackend& backend;
    std::mutex mutex;
    bool bStopped = false;
    SPortList last;
};

CPollingDeviceWatcher::CPollingDeviceWatcher(CLoop& loop, CWorkScheduler& scheduler, CMidiPortBackend& backend)
    : m_pState(std::make_shared<SState>(loop, scheduler, backend))
{
    m_pState->last = SPortList::Take(backend);
    scheduler.RunAfter(kInterval, [pState = m_pState] { Poll(pState); });
}

CPollingDeviceWatcher::~CPollingDeviceWatcher()
{
    // Poll holds this mutex throughout, so taking it waits out a running comparison.
    std::lock_guard lock(m_pState->mutex);
    m_pState->bStopped = true;
}

void CPollingDeviceWatcher::Poll(const std::shared_ptr<SState>& pState)
{
    std::lock_guard lock(pState->mutex);
    // A run left over after destruction ends here, before it uses the references, and schedules no
    // successor.
    if (pState->bStopped)
        return;
    SPortList now = SPortList::Take(pState->backend);
    if (now != pState->last) {
        pState->last = std::move(now);
        pState->loop.Post(kDeviceListChangedCommand);
    }
    pState->scheduler.RunAfter(kInterval, [pState] { Poll(pState); });
}
