#pragma once

#include "midi/backends/alsa/alsa_client.h"
#include "midi/port_backend.h"

#include <memory>
#include <string>

// A device's port written through the program's client: a connection from
// its output port, undone when this is destroyed.
class CAlsaOutput final : public CMidiOutputConnection {
public:
    CAlsaOutput(std::shared_ptr<CAlsaClient> pClient, int nLink, std::string strPortName);
    CAlsaOutput(const CAlsaOutput&) = delete;
    CAlsaOutput& operator=(const CAlsaOutput&) = delete;
    ~CAlsaOutput() override;

    bool Send(std::span<const std::uint8_t> message) override;
    std::string PortName() const override { return m_strPortName; }

private:
    const std::shared_ptr<CAlsaClient> m_pClient;
    const int m_nLink;
    const std::string m_strPortName;
};
