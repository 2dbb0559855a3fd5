/*
 * Sends through the shared client under one link number, which the destructor disconnects while
 * the shared pointer still keeps the client alive.
 */
#include "midi/backends/alsa/alsa_output.h"

#include <utility>

CAlsaOutput::CAlsaOutput(std::shared_ptr<CAlsaClient> pClient, int nLink, std::string strPortName)
    : m_pClient(std::move(pClient)), m_nLink(nLink), m_strPortName(std::move(strPortName))
{
}

CAlsaOutput::~CAlsaOutput()
{
    m_pClient->DisconnectOutput(m_nLink);
}

bool CAlsaOutput::Send(std::span<const std::uint8_t> message)
{
    return m_pClient->Send(m_nLink, message);
}
