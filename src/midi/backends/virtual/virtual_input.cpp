/*
 * Ties an open input to its virtual port through a sink that both share. A delivery may still hold
 * the sink from a copied list while the connection is being destroyed, so the sink can outlive the
 * connection, and its flags decide whether data still goes on.
 */
#include "midi/backends/virtual/virtual_input.h"

#include "midi/backends/virtual/virtual_port.h"

#include <utility>

CVirtualInputSink::CVirtualInputSink(CMidiPortBackend::SysExCallback onSysEx) : m_onSysEx(std::move(onSysEx)) {}

void CVirtualInputSink::Deliver(std::span<const std::uint8_t> data)
{
    // Held during the callback too, so Stop and Close wait for a delivery under way; the callback
    // must call neither, as the mutex is not recursive.
    std::lock_guard lock(m_mutex);
    if (!m_bOpen || m_bStopped)
        return;
    // Like a system's MIDI thread, the scheduler's must not be ended by what
    // the receiver throws.
    try {
        m_onSysEx(data);
    } catch (...) {
    }
}

void CVirtualInputSink::Stop()
{
    std::lock_guard lock(m_mutex);
    m_bStopped = true;
}

void CVirtualInputSink::Close()
{
    std::lock_guard lock(m_mutex);
    m_bOpen = false;
}

CVirtualInput::CVirtualInput(std::shared_ptr<CVirtualPort> pPort, CMidiPortBackend::SysExCallback onSysEx,
                             CMidiPortBackend::ConfirmCallback onConfirm)
    : m_pPort(std::move(pPort)),
      m_pSink(std::make_shared<CVirtualInputSink>(std::move(onSysEx))),
      m_onConfirm(std::move(onConfirm))
{
    // The sink is added before the confirmation, which may run inside this constructor.
    m_pPort->AddInput(m_pSink);
    m_pPort->Confirm(m_onConfirm);
}

CVirtualInput::~CVirtualInput()
{
    // Close comes first, as RemoveInput does not stop a delivery that already copied the port's
    // list.
    m_pSink->Close();
    m_pPort->RemoveInput(m_pSink.get());
    m_pPort->Confirm(m_onConfirm);
}

bool CVirtualInput::Stop()
{
    if (!m_pPort->IsPlugged())
        return false;
    m_pSink->Stop();
    return true;
}

std::string CVirtualInput::PortName() const
{
    return m_pPort->Name();
}
