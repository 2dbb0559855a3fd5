#pragma once

#include "emulator/program/event_fd.h"
#include "midi/backends/virtual/virtual_device.h"

#include <poll.h>

#include <atomic>
#include <functional>
#include <span>
#include <string>

// The module's end of a real MIDI connection: it receives the program's
// requests on a thread of its own and hands each whole message to the
// module; the module's replies are written paced on another.
class CModuleLink : public CVirtualDeviceLink {
public:
    // Called (on the receiving thread) once the module pulled its plug.
    using UnplugCallback = std::function<void()>;

    explicit CModuleLink(UnplugCallback onUnplug) : m_onUnplug(std::move(onUnplug)) {}

    // Starts receiving: messages go to the device from now on. False when the
    // device cannot be read.
    virtual bool Start(CVirtualDevice& device) = 0;
    // Where the module can be reached, for the ready line.
    virtual std::string Where() const = 0;

    // Nothing more is received; the program ends the link.
    void Unplug() override
    {
        m_bUnplugged = true;
        m_onUnplug();
    }

protected:
    bool IsUnplugged() const { return m_bUnplugged; }

    // Waits for the device's descriptors or the stop descriptor: true when the
    // device is ready, false when asked to stop or when a descriptor failed.
    static bool WaitForDevice(const CEventFd& stop, std::span<pollfd> aDeviceFds);

private:
    UnplugCallback m_onUnplug;
    std::atomic<bool> m_bUnplugged{false};
};
