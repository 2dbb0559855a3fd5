#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The requests the module understands, told apart by their header.
enum class ERequestKind {
    Identity,
    UpdateModeOn,
    UpdateModeOff,
    ModelName,
    SelectDevice,
    SelectBlock,
    Download,
    Upload,
    WriteBlock,
    CheckSum,
    UpBaudrate,
    BaudrateReset,
};

inline constexpr std::size_t kRequestKindCount = static_cast<std::size_t>(ERequestKind::BaudrateReset) + 1;

// Bytes 5 and 6 of an update-protocol request; its reply carries the same
// group and the operation plus 0x40.
struct SRequestCode {
    std::uint8_t nGroup;
    std::uint8_t nOperation;
};

// The kind of a received message by its family and bytes 5 and 6; nothing
// for a message that is no request of the module. Lengths and fields are
// not checked here.
std::optional<ERequestKind> RequestKindOf(std::span<const std::uint8_t> message);

// Nothing for the Identity Request, which is no update-protocol request.
std::optional<SRequestCode> UpdateRequestCode(ERequestKind eKind);

// Whether the reply to this kind carries a result byte (01 = success).
bool HasResultReply(ERequestKind eKind);

// Name for violation texts, e.g. "Download".
std::string_view RequestKindName(ERequestKind eKind);
