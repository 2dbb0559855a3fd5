#pragma once

#include "engine/run_record.h"

#include <cstdint>
#include <span>
#include <string_view>

// What a request asks of the module.
enum class ERequest {
    ModelName,
    Identity,
    UpdateModeOn,
    UpdateModeOff,
    UpBaudrate,
    BaudrateReset,
    SelectDevice,
    SelectBlock,
    Download,
    WriteBlock,
    CheckSum,
    Upload,
};

// One request as it leaves: its kind and, where the kind has them, the
// address (a Download's offset in its segment, Select Device's device
// number), the number of bytes it selects, carries or asks for, and the sum
// it carries. Bulk data is described by its size and sum, never by its bytes.
struct SRequestNote {
    ERequest eKind;
    std::uint32_t nAddress = 0;
    std::uint32_t nSize = 0;
    std::uint32_t nSum = 0;
    bool bAddress = false;
    bool bSize = false;
    bool bSum = false;
    int nResend = 0;  // 0 for the first sending
};

// Where a run stands, for whoever follows it: the ports and the module.
struct SRunFacts {
    std::string_view strInPort;
    std::string_view strOutPort;
    std::string_view strModel;
};

// Follows the engine's runs (check passes, installations and the probes of a
// newly selected port pair) as they happen, on the user-interface thread.
// Calls are made in the middle of the engine's handlers: an observer does
// little work in them and never waits.
class CRunObserver {
public:
    virtual ~CRunObserver() = default;

    virtual void OnRunBegun(ERunKind eKind, const SRunFacts& facts) = 0;
    virtual void OnRequestSent(const SRequestNote& note) = 0;
    // A reply the current wait asked for, as received; eAnswers is the request it answers.
    virtual void OnReplyTaken(ERequest eAnswers, std::span<const std::uint8_t> reply) = 0;
    // The wait for a reply to eAwaited ran out.
    virtual void OnWaitExpired(ERequest eAwaited) = 0;
    // The engine held the user-interface thread for nMs.
    virtual void OnPause(int nMs, std::string_view strWhy) = 0;
    // The check pass read an area's version stamp from the module.
    virtual void OnVersionRead(std::string_view strArea, std::string_view strModule, std::string_view strImage) = 0;
    virtual void OnRunEnded(const SRunRecord& run) = 0;
};
