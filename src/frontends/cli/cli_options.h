#pragma once

#include "app/port_setup.h"
#include "ui/port_pairing.h"

#include <filesystem>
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
    // Where this program run's check passes and installations are logged,
    // instead of the state folder.
    std::filesystem::path logFile{};
    SDemoOptions demo{};
    // --port, or --in and --out: only these ports are tried.
    SPortChoice ports{};
};

// Exit statuses of zvk-update, all of them; kCliExitStatusHelp and the README list them.
enum class EExit : int {
    Completed = 0,        // "Completed." reached (for --check: the version line shown)
    Failed = 1,           // the update failed, the version could not be read or the MIDI
                          // system could not be opened; the reason is on standard error
    Usage = 2,            // bad usage
    NotFound = 3,         // no module within the wait
    NormalMode = 4,       // the module runs its normal firmware
    AnotherUpdater = 5,   // another updater holds the single-instance lock
    Interrupted = 130,    // Ctrl+C while searching or asking, before anything was written
};

// Nothing, with a reason in strError, for a command line that asks nothing sensible.
std::optional<SCliOptions> ParseCliOptions(std::span<const std::string> args, std::string& strError);

// Nothing when the choice takes a port of each direction it names;
// otherwise why not, with the ports there are.
std::optional<std::string> UnmatchedChoice(const SPortChoice& choice, std::span<const std::string> astrInputs,
                                           std::span<const std::string> astrOutputs);

extern const char* const kCliUsage;
// Printed after the options, the demo's among them.
extern const char* const kCliExitStatusHelp;
