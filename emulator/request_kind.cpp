/*
 * Sorts received messages into request kinds and tells a kind's code, its name and whether its
 * reply has a result byte. One table pairs codes with kinds and is searched both ways, by code in
 * RequestKindOf and by kind in UpdateRequestCode. The identity request has a different header, so
 * it is matched by its own bytes and has no row.
 */
#include "emulator/request_kind.h"

#include <algorithm>
#include <array>

namespace {

struct SRequestRow {
    SRequestCode code;
    ERequestKind eKind;
};

// Each code and each kind appears once, so the first match is the only one in either search. Keep
// the size equal to the number of rows: a larger one would fill up with rows of code 00 00 and
// kind Identity.
constexpr std::array<SRequestRow, 11> kUpdateRequests{{
    {{0x00, 0x00}, ERequestKind::UpdateModeOn},
    {{0x00, 0x01}, ERequestKind::UpdateModeOff},
    {{0x00, 0x02}, ERequestKind::ModelName},
    {{0x01, 0x01}, ERequestKind::SelectDevice},
    {{0x01, 0x02}, ERequestKind::SelectBlock},
    {{0x03, 0x00}, ERequestKind::Download},
    {{0x03, 0x01}, ERequestKind::Upload},
    {{0x04, 0x01}, ERequestKind::WriteBlock},
    {{0x04, 0x02}, ERequestKind::CheckSum},
    {{0x05, 0x00}, ERequestKind::UpBaudrate},
    {{0x05, 0x01}, ERequestKind::BaudrateReset},
}};

constexpr std::array<std::uint8_t, 5> kUpdateRequestHeader{0xF0, 0x43, 0x50, 0x03, 0x00};
// Universal non-realtime, device id (00 from the updater, 7F = all), general information, identity request.
constexpr std::array<std::uint8_t, 2> kIdentityHeader{0xF0, 0x7E};
constexpr std::array<std::uint8_t, 2> kIdentitySubIds{0x06, 0x01};

}  // namespace

std::optional<ERequestKind> RequestKindOf(std::span<const std::uint8_t> message)
{
    // The size test comes first because the bytes after it are read unchecked.
    if (message.size() >= 5 && std::equal(kIdentityHeader.begin(), kIdentityHeader.end(), message.begin())
        && (message[2] == 0x00 || message[2] == 0x7F)
        && std::equal(kIdentitySubIds.begin(), kIdentitySubIds.end(), message.begin() + 3))
        return ERequestKind::Identity;
    // Five header bytes and two of code: F0 43 50 03 00 04 02 gives CheckSum.
    if (message.size() < 7 || !std::equal(kUpdateRequestHeader.begin(), kUpdateRequestHeader.end(), message.begin()))
        return std::nullopt;
    for (const SRequestRow& row : kUpdateRequests) {
        if (row.code.nGroup == message[5] && row.code.nOperation == message[6])
            return row.eKind;
    }
    return std::nullopt;
}

std::optional<SRequestCode> UpdateRequestCode(ERequestKind eKind)
{
    for (const SRequestRow& row : kUpdateRequests) {
        if (row.eKind == eKind)
            return row.code;
    }
    return std::nullopt;
}

bool HasResultReply(ERequestKind eKind)
{
    return eKind != ERequestKind::Identity && eKind != ERequestKind::ModelName && eKind != ERequestKind::Upload;
}

std::string_view RequestKindName(ERequestKind eKind)
{
    switch (eKind) {
    case ERequestKind::Identity: return "Identity";
    case ERequestKind::UpdateModeOn: return "Update Mode On";
    case ERequestKind::UpdateModeOff: return "Update Mode Off";
    case ERequestKind::ModelName: return "Model Name";
    case ERequestKind::SelectDevice: return "Select Device";
    case ERequestKind::SelectBlock: return "Select Block";
    case ERequestKind::Download: return "Download";
    case ERequestKind::Upload: return "Upload";
    case ERequestKind::WriteBlock: return "Write Block";
    case ERequestKind::CheckSum: return "Check Sum";
    case ERequestKind::UpBaudrate: return "Up Baudrate";
    case ERequestKind::BaudrateReset: return "Baudrate Reset";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}
