#pragma once

#include "midi/backends/alsa/alsa_client.h"
#include "midi/port_backend.h"

#include <memory>
#include <string>

// A device's port read through the program's client: a connection to its
// input port, undone when this is destroyed.
class CAlsaInput final : public CMidiInputConnection {
public:
    CAlsaInput(std::shared_ptr<CAlsaClient> pClient, int nLink, std::string strPortName);
    CAlsaInput(const CAlsaInput&) = delete;
    CAlsaInput& operator=(const CAlsaInput&) = delete;
    ~CAlsaInput() override;

    // False once the sequencer reported the device's port gone.
    bool Stop() override;
    std::string PortName() const override { return m_strPortName; }

private:
    const std::shared_ptr<CAlsaClient> m_pClient;
    const int m_nLink;
    const std::string m_strPortName;
};
