/*
 * Hands each message straight to the port's Accept, and keeps the port alive while the connection
 * is open.
 */
#include "midi/backends/virtual/virtual_output.h"

#include "midi/backends/virtual/virtual_port.h"

#include <utility>

CVirtualOutput::CVirtualOutput(std::shared_ptr<CVirtualPort> pPort) : m_pPort(std::move(pPort)) {}

bool CVirtualOutput::Send(std::span<const std::uint8_t> message)
{
    return m_pPort->Accept(message);
}

std::string CVirtualOutput::PortName() const
{
    return m_pPort->Name();
}
