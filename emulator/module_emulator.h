#pragma once

#include "emulator/emulator_config.h"
#include "emulator/fault_plan.h"
#include "emulator/flash_memory.h"
#include "emulator/request_kind.h"
#include "midi/backends/virtual/virtual_device.h"
#include "protocol/sysex_codec.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A strict model of the module's update firmware. It answers every request
// as the module does and checks everything it receives; whatever breaks the
// protocol is recorded as a violation and, where the reply has a result
// byte, refused with a short text and nothing carried out. Bad Download
// checksums are transmission errors, not violations: they are answered 02
// and counted apart.
//
// The module only talks through its link, so it can sit behind the virtual
// ports of the tests or behind a real MIDI port. Messages may arrive on
// another thread than the one a test reads the results on.
class CModuleEmulator final : public CVirtualDevice {
public:
    explicit CModuleEmulator(SEmulatorConfig config = {}, SFaultPlan faults = {});

    void Attach(CVirtualDeviceLink& link) override;
    void OnMessage(std::span<const std::uint8_t> message) override;

    // The module restarted in another mode: update mode is off again, memory stays.
    void SetMode(EModuleMode eMode);
    // Pulls the plug now. Messages are ignored until the module is attached again.
    void Unplug();
    // The module sends a Memory Dump Data message by itself.
    void SendMemoryDump(std::uint32_t nFirst, std::uint32_t nSecond, std::span<const std::uint8_t> data);

    // Requests received of one kind, including unanswered and refused ones.
    unsigned RequestCount(ERequestKind eKind) const;
    // One text per violation, "<request>: <what was wrong>".
    std::vector<std::string> Violations() const;
    // Downloads with a bad checksum (answered 02).
    unsigned ChecksumErrorCount() const;
    // Whether Update Mode On was accepted and not yet switched off.
    bool IsUpdateModeOn() const;
    // A copy of the memory with its log of erasures and writes.
    CFlashMemory Flash() const;

private:
    struct SReply {
        CBytes message;
        std::chrono::milliseconds delay;
    };

    // The block selected and being downloaded.
    struct SBlock {
        std::uint32_t nAddress = 0;
        CBytes data;
        std::uint32_t nReceived = 0;
    };

    void Handle(ERequestKind eKind, unsigned nNth, std::span<const std::uint8_t> message);
    bool ApplyFaults(ERequestKind eKind, unsigned nNth);
    const SSpoiltReply* FindSpoilt(ERequestKind eKind, unsigned nNth) const;
    // Spoils the replies of the request just handled as the fault plan says.
    void SpoilReplies(ERequestKind eKind, unsigned nNth);
    void HandleUpdateModeOn(std::span<const std::uint8_t> message);
    void HandleSelectDevice(std::span<const std::uint8_t> message);
    void HandleSelectBlock(std::span<const std::uint8_t> message);
    void HandleDownload(std::span<const std::uint8_t> message);
    void HandleWriteBlock();
    void HandleCheckSum(std::span<const std::uint8_t> message);
    void HandleUpload(std::span<const std::uint8_t> message, unsigned nNth);

    bool CheckLength(ERequestKind eKind, std::span<const std::uint8_t> message, std::size_t nExpected);
    bool CheckUpdateModeOn(ERequestKind eKind);
    bool CheckBlockSelected(ERequestKind eKind);
    void EndUpdateMode();

    void Reply(ERequestKind eKind, CBytes message);
    void Accept(ERequestKind eKind);
    // Records a violation and, if the kind has a result byte, refuses with the reply text.
    void Refuse(ERequestKind eKind, std::string_view strReplyText, const std::string& strDetail);
    void RecordViolation(std::string strText);
    // Hands the replies gathered under the lock to the link, after unlocking.
    void Deliver(std::unique_lock<std::mutex>& lock, bool bUnplug);

    const SEmulatorConfig m_config;
    const SFaultPlan m_faults;

    mutable std::mutex m_mutex;
    CVirtualDeviceLink* m_pLink = nullptr;
    EModuleMode m_eMode;
    CFlashMemory m_flash;

    bool m_bUpdateModeOn = false;
    bool m_bDeviceSelected = false;
    std::optional<SBlock> m_block;
    std::optional<CFlashMemory::SRange> m_lastWritten;
    std::optional<CFlashMemory::SRange> m_lastUploaded;

    std::array<unsigned, kRequestKindCount> m_anRequests{};
    std::vector<std::string> m_astrViolations;
    unsigned m_nChecksumErrors = 0;
    std::vector<SReply> m_aOutbox;
    // Extra delay of the replies to the request being handled.
    std::chrono::milliseconds m_lateBy{0};
};
