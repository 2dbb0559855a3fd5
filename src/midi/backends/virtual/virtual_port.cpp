/*
 * Carries messages between the program's connections and a device. What the program sends goes
 * through Accept to DeliverToDevice; what the device sends goes through Send to DeliverToInputs
 * and on to the open sinks. Scheduled deliveries hold a shared pointer to the port, so a
 * shared_ptr must own it, and they test again on arrival whether it is still plugged. Calls to the
 * device run under m_deviceMutex, apart from m_mutex, so a busy device does not block the port's
 * other state.
 */
#include "midi/backends/virtual/virtual_port.h"

#include "midi/backends/virtual/virtual_input.h"
#include "midi/sysex_data.h"
#include "platform/work_scheduler.h"

#include <algorithm>
#include <utility>

CVirtualPort::CVirtualPort(std::string strName, CWorkScheduler& scheduler, CVirtualDevice* pDevice,
                           SVirtualPortOptions options)
    : m_strName(std::move(strName)),
      m_scheduler(scheduler),
      m_options(options),
      m_bHasDevice(pDevice != nullptr),
      m_pDevice(pDevice)
{
}

void CVirtualPort::Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay)
{
    if (!IsPlugged())
        return;
    // The task owns both the message and a reference to the port until the delay is over: latency
    // 1 ms and extraDelay 20 ms make 21 ms.
    m_scheduler.RunAfter(m_options.latency + extraDelay,
                         [pSelf = shared_from_this(), message = std::move(message)] { pSelf->DeliverToInputs(message); });
}

void CVirtualPort::Unplug()
{
    // Takes no lock, so a device may call it from within OnMessage, where m_deviceMutex is already
    // held.
    m_bPlugged = false;
}

std::vector<std::vector<std::uint8_t>> CVirtualPort::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_aReceived;
}

void CVirtualPort::RefuseSends(int nCount)
{
    std::lock_guard lock(m_mutex);
    m_nRefusals = nCount;
}

void CVirtualPort::SetWriters(std::vector<std::string> astrWriters)
{
    std::lock_guard lock(m_mutex);
    m_astrWriters = std::move(astrWriters);
}

std::vector<std::string> CVirtualPort::Writers() const
{
    std::lock_guard lock(m_mutex);
    return m_astrWriters;
}

int CVirtualPort::OpenInputs() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_apInputs.size());
}

void CVirtualPort::Attach()
{
    std::lock_guard lock(m_deviceMutex);
    if (m_pDevice)
        m_pDevice->Attach(*this);
}

void CVirtualPort::Detach()
{
    // Cleared before the lock is taken, so deliveries that get in first skip the device; the lock
    // then waits for a call under way.
    m_bPlugged = false;
    std::lock_guard lock(m_deviceMutex);
    m_pDevice = nullptr;
}

void CVirtualPort::AddInput(std::shared_ptr<CVirtualInputSink> pSink)
{
    std::lock_guard lock(m_mutex);
    m_apInputs.push_back(std::move(pSink));
}

void CVirtualPort::RemoveInput(const CVirtualInputSink* pSink)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_apInputs, [pSink](const auto& p) { return p.get() == pSink; });
}

bool CVirtualPort::Accept(std::span<const std::uint8_t> message)
{
    if (!IsPlugged())
        return false;
    std::lock_guard lock(m_mutex);
    // Refused messages are neither recorded nor passed on: after RefuseSends(2) the third message
    // gets through.
    if (m_nRefusals > 0) {
        --m_nRefusals;
        return false;
    }
    // Tests the constant m_bHasDevice, as m_pDevice belongs to the other mutex and is cleared by
    // Detach.
    if (!m_bHasDevice) {
        m_aReceived.emplace_back(message.begin(), message.end());
        return true;
    }
    // The bytes are copied because the span is the caller's. True means that the message was
    // queued; an unplug during the latency still drops it.
    m_scheduler.RunAfter(m_options.latency,
                         [pSelf = shared_from_this(), copy = std::vector<std::uint8_t>(message.begin(), message.end())] {
                             pSelf->DeliverToDevice(copy);
                         });
    return true;
}

void CVirtualPort::Confirm(const CMidiPortBackend::ConfirmCallback& onConfirm)
{
    if (!m_options.confirmDelay)
        return;
    // With a zero delay the callback runs while the connection's constructor or destructor is
    // still at work.
    if (*m_options.confirmDelay == std::chrono::milliseconds(0))
        onConfirm();
    else
        m_scheduler.RunAfter(*m_options.confirmDelay, onConfirm);
}

void CVirtualPort::DeliverToInputs(const std::vector<std::uint8_t>& message)
{
    // The system passes SysEx on only; short messages stop here.
    if (!IsPlugged() || !IsSysExData(message))
        return;
    std::vector<std::shared_ptr<CVirtualInputSink>> apInputs;
    {
        std::lock_guard lock(m_mutex);
        // Delivering from a copy leaves m_mutex free, so a receiver can send to this port or read
        // its writers without a deadlock.
        apInputs = m_apInputs;
    }
    const std::span<const std::uint8_t> all(message);
    // With nChunkSize 256, a message of 600 bytes arrives as 256, 256 and 88. IsSysExData was
    // asked about the whole message, not about the pieces.
    const std::size_t nChunk = m_options.nChunkSize ? m_options.nChunkSize : all.size();
    for (std::size_t nOffset = 0; nOffset < all.size(); nOffset += nChunk) {
        const auto piece = all.subspan(nOffset, std::min(nChunk, all.size() - nOffset));
        for (const auto& pInput : apInputs)
            pInput->Deliver(piece);
    }
}

void CVirtualPort::DeliverToDevice(const std::vector<std::uint8_t>& message)
{
    std::lock_guard lock(m_deviceMutex);
    // Tested under the lock, since Detach may have cleared m_pDevice while the message was
    // travelling.
    if (IsPlugged() && m_pDevice)
        m_pDevice->OnMessage(message);
}
