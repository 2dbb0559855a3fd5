#pragma once

#include <cstdint>
#include <string>

// What the engine is doing: probing a newly selected port pair, reading the
// module's versions (the check pass), or installing.
enum class ERunKind { None, Probe, CheckPass, Installation };

// How a run ended; Running until it has.
enum class ERunEnd { Running, Completed, Halted, TimedOut };

// The record of the current or last run. The form's last line, the command
// line's exit status and the frame's restart logic read how a run ended from
// here, never from a combination of other flags.
struct SRunRecord {
    ERunKind eKind = ERunKind::None;
    ERunEnd eEnd = ERunEnd::Completed;
    std::string strReason;  // why a halted run stopped; never empty for a halt
    // Every block was written and checked, but the module refused or did not
    // answer Update Mode Off: it holds the images and may still be in update mode.
    bool bModeOffUnconfirmed = false;

    bool IsInstallation() const { return eKind == ERunKind::Installation; }
    bool Ended() const { return eEnd != ERunEnd::Running; }
};

// Reasons of halts that have no text of their own.
inline constexpr const char* kModuleErrorReason = "the module reported an error";
inline constexpr const char* kConnectionResetReason = "the MIDI connection was interrupted";
// A reply to a read that cannot be read whole: bytes were lost on the way,
// as where a system's MIDI input keeps too small a buffer for a long reply.
inline constexpr const char* kIncompleteReplyReason = "a reply arrived incomplete";
