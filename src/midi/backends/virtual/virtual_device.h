#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

// What a device attached to a virtual port pair can do towards the program.
class CVirtualDeviceLink {
public:
    virtual ~CVirtualDeviceLink() = default;

    // Sends a message to the program's input port; it arrives after the
    // link's latency plus the extra delay.
    virtual void Send(std::vector<std::uint8_t> message,
                      std::chrono::milliseconds extraDelay = std::chrono::milliseconds(0)) = 0;

    // Pulls the device's plug: its ports disappear from the lists and open
    // connections to them go dead.
    virtual void Unplug() = 0;
};

// A device behind a virtual port pair (the module emulator in tests).
class CVirtualDevice {
public:
    virtual ~CVirtualDevice() = default;

    // Called once when the device is attached, before any message.
    virtual void Attach(CVirtualDeviceLink& link) = 0;

    // One whole message that the program sent on the device's output port.
    virtual void OnMessage(std::span<const std::uint8_t> message) = 0;
};
