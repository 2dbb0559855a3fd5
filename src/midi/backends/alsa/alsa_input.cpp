/*
 * Passes the input connection's calls to the shared client under one link number; holding the
 * client by shared pointer keeps it alive until the destructor has disconnected the link.
 */
#include "midi/backends/alsa/alsa_input.h"

#include <utility>

CAlsaInput::CAlsaInput(std::shared_ptr<CAlsaClient> pClient, int nLink, std::string strPortName)
    : m_pClient(std::move(pClient)), m_nLink(nLink), m_strPortName(std::move(strPortName))
{
}

CAlsaInput::~CAlsaInput()
{
    m_pClient->DisconnectInput(m_nLink);
}

bool CAlsaInput::Stop()
{
    m_pClient->StopInput(m_nLink);
    return !m_pClient->IsInputGone(m_nLink);
}
