#pragma once

#include "midi/port_backend.h"

#include <memory>
#include <string>

class CVirtualPort;

// An open output connection on a virtual port.
class CVirtualOutput final : public CMidiOutputConnection {
public:
    explicit CVirtualOutput(std::shared_ptr<CVirtualPort> pPort);

    bool Send(std::span<const std::uint8_t> message) override;
    std::string PortName() const override;

private:
    std::shared_ptr<CVirtualPort> m_pPort;
};
