#pragma once

#include "midi/backends/virtual/virtual_device.h"

#include <chrono>
#include <memory>

class CWorkScheduler;

// How a USB MIDI interface with the module behind it carries messages: each
// message travels for the link's latency plus its bytes at the byte rate, in
// either direction, and every block the module writes takes the flash's
// write time. The latency is the virtual port's; the byte time is added
// here. The write time is the module's own (its slow Write Block reply).
struct SLinkModel {
    std::chrono::milliseconds latency{1};
    unsigned nBytesPerSecond = 64'000;
    std::chrono::milliseconds writeTime{30};

    // Time to carry a message of this many bytes, latency not included.
    std::chrono::microseconds ByteTime(std::size_t nBytes) const;
};

// A device that delays what passes between the port and the device behind
// it by the time its bytes take on the link.
class CLinkModelDevice final : public CVirtualDevice, private CVirtualDeviceLink {
public:
    CLinkModelDevice(CVirtualDevice& device, CWorkScheduler& scheduler, SLinkModel model);
    // Delivery still scheduled finds no device after this returns.
    ~CLinkModelDevice() override;

    void Attach(CVirtualDeviceLink& link) override;
    void OnMessage(std::span<const std::uint8_t> message) override;

private:
    struct SState;

    // Towards the program: the device's replies, delayed by their byte time.
    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay) override;
    void Unplug() override;

    std::shared_ptr<SState> m_pState;
    CWorkScheduler& m_scheduler;
    const SLinkModel m_model;
};
