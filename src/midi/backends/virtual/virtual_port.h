#pragma once

#include "midi/backends/virtual/virtual_device.h"
#include "midi/port_backend.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CVirtualInputSink;
class CWorkScheduler;

// How a virtual port pair behaves, filled in with designated initializers.
struct SVirtualPortOptions {
    // Travel time of a message in either direction.
    std::chrono::milliseconds latency{1};
    // Input arrives in pieces of at most this many bytes (256 like the ALSA
    // sequencer with a real device); 0 delivers whole messages.
    std::size_t nChunkSize = 0;
    // When the system confirms that an input port opened or closed: 0 inside
    // the call, later through the scheduler, or never (nothing).
    std::optional<std::chrono::milliseconds> confirmDelay{std::chrono::milliseconds(0)};
    // Which of the system's lists show the port.
    bool bInput = true;
    bool bOutput = true;
};

// One plugged virtual port pair under one name, with or without a device
// behind it. Messages travel through the backend's scheduler in both
// directions; a port without a device records what the program sent.
class CVirtualPort final : public CVirtualDeviceLink, public std::enable_shared_from_this<CVirtualPort> {
public:
    CVirtualPort(std::string strName, CWorkScheduler& scheduler, CVirtualDevice* pDevice,
                 SVirtualPortOptions options);

    const std::string& Name() const { return m_strName; }
    const SVirtualPortOptions& Options() const { return m_options; }
    bool IsPlugged() const { return m_bPlugged; }
    // Another program takes the port or lets it go; while it is held, every
    // open of it fails.
    void SetHeld(bool bHeld) { m_bHeld = bHeld; }
    bool IsHeld() const { return m_bHeld; }
    // Other programs that send into the port, by name.
    void SetWriters(std::vector<std::string> astrWriters);
    std::vector<std::string> Writers() const;

    // Towards the program's input port, as the device sends it.
    void Send(std::vector<std::uint8_t> message,
              std::chrono::milliseconds extraDelay = std::chrono::milliseconds(0)) override;
    // The port leaves the lists; open connections go dead.
    void Unplug() override;

    // What the program sent to a port without a device, in order.
    std::vector<std::vector<std::uint8_t>> Received() const;
    // The system refuses the next nCount messages the program sends.
    void RefuseSends(int nCount);
    int OpenInputs() const;

private:
    friend class CVirtualMidiBackend;
    friend class CVirtualInput;
    friend class CVirtualOutput;

    void Attach();
    // After this returns the device is never called again.
    void Detach();
    void AddInput(std::shared_ptr<CVirtualInputSink> pSink);
    void RemoveInput(const CVirtualInputSink* pSink);
    // A message from the program's output; false when the system refused it.
    bool Accept(std::span<const std::uint8_t> message);
    void Confirm(const CMidiPortBackend::ConfirmCallback& onConfirm);

    void DeliverToInputs(const std::vector<std::uint8_t>& message);
    void DeliverToDevice(const std::vector<std::uint8_t>& message);

    const std::string m_strName;
    CWorkScheduler& m_scheduler;
    const SVirtualPortOptions m_options;
    const bool m_bHasDevice;
    std::atomic<bool> m_bPlugged{true};
    std::atomic<bool> m_bHeld{false};

    std::mutex m_deviceMutex;
    CVirtualDevice* m_pDevice;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CVirtualInputSink>> m_apInputs;
    std::vector<std::vector<std::uint8_t>> m_aReceived;
    int m_nRefusals = 0;
    std::vector<std::string> m_astrWriters;
};
