#pragma once

#include "midi/backends/virtual/virtual_device.h"

#include <cstdint>
#include <span>

// One device behind an input port and an output port that the system lists
// apart: under names of their own, or where the lists of two interfaces cross.
class CSplitDevice {
public:
    explicit CSplitDevice(CVirtualDevice& device) : input(device), output(device) {}

    // The device answers through the input side.
    struct CInputSide final : CVirtualDevice {
        explicit CInputSide(CVirtualDevice& device) : m_device(device) {}
        void Attach(CVirtualDeviceLink& link) override { m_device.Attach(link); }
        void OnMessage(std::span<const std::uint8_t>) override {}
        CVirtualDevice& m_device;
    };
    // It hears through the output side.
    struct COutputSide final : CVirtualDevice {
        explicit COutputSide(CVirtualDevice& device) : m_device(device) {}
        void Attach(CVirtualDeviceLink&) override {}
        void OnMessage(std::span<const std::uint8_t> message) override { m_device.OnMessage(message); }
        CVirtualDevice& m_device;
    };

    CInputSide input;
    COutputSide output;
};
