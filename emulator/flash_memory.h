#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The module's flash: device addresses 0x000000 to 0x7FFFFF in sectors of
// 128 KiB. Programming can only clear bits, so a sector must be erased (all
// 0xFF) before new data goes in. The module erases a sector on the first
// write into it after update mode was switched on, and only programs on
// later writes into the same sector.
class CFlashMemory {
public:
    static constexpr std::uint32_t kSize = 0x800000;
    static constexpr std::uint32_t kSectorSize = 0x20000;
    // Upload requests carry device addresses plus this.
    static constexpr std::uint32_t kReadBase = 0x02000000;

    enum class EOperation {
        Erase,
        Program,
    };

    struct SEvent {
        EOperation eOperation;
        std::uint32_t nAddress;
        std::uint32_t nLength;

        bool operator==(const SEvent&) const = default;
    };

    // A run of addresses [nAddress, nAddress + nLength).
    struct SRange {
        std::uint32_t nAddress;
        std::uint32_t nLength;

        bool operator==(const SRange&) const = default;
    };

    // Result of programming: bytes that did not take their value because
    // their cells were not erased, and the first of them.
    struct SProgramResult {
        std::uint32_t nUnerased = 0;
        std::uint32_t nFirstUnerased = 0;
    };

    // Memory starts with the factory pattern.
    CFlashMemory();
    CFlashMemory(const CFlashMemory& other);
    CFlashMemory& operator=(const CFlashMemory& other);
    ~CFlashMemory();

    // The factory content at an address: varies with the address and is
    // never 0xFF, so lost, shifted or erased bytes show.
    static std::uint8_t InitialByte(std::uint32_t nAddress);

    // Whether [nAddress, nAddress + nLength) lies inside the memory.
    static bool Contains(std::uint32_t nAddress, std::uint32_t nLength);

    // Copy of a range; the range must lie inside the memory.
    std::vector<std::uint8_t> Read(std::uint32_t nAddress, std::uint32_t nLength) const;
    // Whether the memory holds these bytes from nAddress on (inside the memory).
    bool Holds(std::uint32_t nAddress, std::span<const std::uint8_t> expected) const;
    // The whole memory in one block, valid while the memory lives.
    std::span<const std::uint8_t> Content() const;

    // Puts content in place as the factory would; no erase rules, no log.
    void Preset(std::uint32_t nAddress, std::span<const std::uint8_t> data);

    // Update mode was switched on: every sector is erased again on its next write.
    void BeginSession();

    // Programs data at nAddress (inside the memory), erasing first every
    // sector it touches that was not yet written in this session.
    SProgramResult Program(std::uint32_t nAddress, std::span<const std::uint8_t> data);

    // Erasures and programming in order.
    const std::vector<SEvent>& Log() const { return m_aLog; }

    // Ranges where the memory differs from the expected content, which
    // starts at device address 0 and may be shorter than the memory.
    std::vector<SRange> DiffRanges(std::span<const std::uint8_t> expected) const;

    // The first address the log shows programmed a second time since its
    // sector was last erased, if any. A real flash would not take it.
    std::optional<std::uint32_t> FirstReprogrammed() const;

private:
    static constexpr std::uint32_t kSectorCount = kSize / kSectorSize;
    // Storage comes in pages, each made on first use: making all 8 MiB up
    // front, or a sector's 128 KiB on every erase, would cost the many short
    // runs of tests and fuzzing more than the runs themselves.
    static constexpr std::uint32_t kPageSize = 0x1000;
    static constexpr std::uint32_t kPageCount = kSize / kPageSize;
    using CPage = std::array<std::uint8_t, kPageSize>;

    static const CPage& ErasedPage();
    // A page, made with its content if it had no storage: the factory
    // content, or all 0xFF once its sector was erased.
    CPage& PageAt(std::uint32_t nPage) const;
    // Calls copy(page bytes, offset in the range) for each piece of a range.
    template <typename Copy>
    void ForEachPiece(std::uint32_t nAddress, std::uint32_t nLength, Copy copy) const;

    mutable std::array<std::unique_ptr<CPage>, kPageCount> m_apPages;
    mutable std::vector<std::uint8_t> m_abContent;
    std::vector<bool> m_abErasedInSession;
    // Sectors erased at least once: their pages without storage hold 0xFF.
    std::vector<bool> m_abEverErased;
    std::vector<SEvent> m_aLog;
};
