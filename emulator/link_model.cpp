/*
 * Puts a simulated wire between a virtual device and its port, so that messages in both directions
 * arrive later by the time their bytes take. Attach joins the two ends: the port's link is kept,
 * and the device gets this object as its own link. Incoming messages are copied and scheduled,
 * while replies go straight to the link with a longer delay. Both paths hold the shared state's
 * mutex while they use its pointers.
 */
#include "emulator/link_model.h"

#include "platform/work_scheduler.h"

#include <mutex>
#include <vector>

std::chrono::microseconds SLinkModel::ByteTime(std::size_t nBytes) const
{
    // A rate of zero means no byte time at all and keeps the division below from failing.
    if (nBytesPerSecond == 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(nBytes * 1'000'000 / nBytesPerSecond);
}

// Shared with scheduled deliveries, which may outlive the model.
// Recursive: the device answers from inside its OnMessage, through Send.
struct CLinkModelDevice::SState {
    std::recursive_mutex mutex;
    CVirtualDevice* pDevice;
    CVirtualDeviceLink* pLink = nullptr;
    // What delays of whole milliseconds owe the byte times so far, per
    // direction, so that the sum of the delays follows the byte rate.
    std::chrono::microseconds toDeviceCarry{0};
    std::chrono::microseconds toProgramCarry{0};
};

namespace {

// Rounds down and carries the rest: two messages of 1562 us give 1 ms with 562 us left, then 2124
// us, so 2 ms with 124 us left.
std::chrono::milliseconds WholeMilliseconds(std::chrono::microseconds time, std::chrono::microseconds& carry)
{
    const auto total = time + carry;
    const auto whole = std::chrono::floor<std::chrono::milliseconds>(total);
    carry = total - whole;
    return whole;
}

}  // namespace

CLinkModelDevice::CLinkModelDevice(CVirtualDevice& device, CWorkScheduler& scheduler, SLinkModel model)
    : m_pState(std::make_shared<SState>()), m_scheduler(scheduler), m_model(model)
{
    m_pState->pDevice = &device;
}

CLinkModelDevice::~CLinkModelDevice()
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->pDevice = nullptr;
    m_pState->pLink = nullptr;
}

void CLinkModelDevice::Attach(CVirtualDeviceLink& link)
{
    // Copied under the lock but used after it, so the device's own Attach runs without this mutex
    // held.
    CVirtualDevice* pDevice = nullptr;
    {
        std::lock_guard lock(m_pState->mutex);
        m_pState->pLink = &link;
        pDevice = m_pState->pDevice;
    }
    if (pDevice)
        pDevice->Attach(*this);
}

void CLinkModelDevice::OnMessage(std::span<const std::uint8_t> message)
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_pState->mutex);
        delay = WholeMilliseconds(m_model.ByteTime(message.size()), m_pState->toDeviceCarry);
    }
    m_scheduler.RunAfter(delay,
                         [pState = m_pState, copy = std::vector<std::uint8_t>(message.begin(), message.end())] {
                             // Held for the whole call, so a destructor on another thread waits
                             // for a delivery in progress.
                             std::lock_guard lock(pState->mutex);
                             if (pState->pDevice)
                                 pState->pDevice->OnMessage(copy);
                         });
}

void CLinkModelDevice::Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay)
{
    std::lock_guard lock(m_pState->mutex);
    const auto delay = extraDelay + WholeMilliseconds(m_model.ByteTime(message.size()), m_pState->toProgramCarry);
    if (m_pState->pLink)
        m_pState->pLink->Send(std::move(message), delay);
}

void CLinkModelDevice::Unplug()
{
    std::lock_guard lock(m_pState->mutex);
    if (m_pState->pLink)
        m_pState->pLink->Unplug();
}
