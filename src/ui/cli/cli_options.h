#pragma once

#include "app/port_setup.h"

#include <optional>
#include <span>
#include <string>

// What the command line asks of zvk-update.
struct SCliOptions {
    enum class EMode { Update, Check, List, Help };

    EMode eMode = EMode::Update;
    bool bYes = false;
    bool bDemo = false;
    int nWaitSeconds = 10;
    SDemoOptions demo{};
};

// Exit statuses of zvk-update.
enum class EExit : int {
    Completed = 0,    // "Completed." reached (or, for --check, the module identified)
    Failed = 1,       // the update failed; the failure line is on standard error
    Usage = 2,        // bad usage
    NotFound = 3,     // no module within the time limit
    Interrupted = 130,
};

// Nothing, with a reason in strError, for a command line that asks nothing sensible.
std::optional<SCliOptions> ParseCliOptions(std::span<const std::string> args, std::string& strError);

extern const char* const kCliUsage;
