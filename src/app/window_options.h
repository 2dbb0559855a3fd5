#pragma once

#include "app/port_setup.h"

#include <optional>
#include <span>
#include <string>

// The command line of zvk-updater, the window: --demo with the emulated
// module's options, or --help.
struct SWindowOptions {
    bool bDemo = false;
    bool bHelp = false;
    SDemoOptions demo{};
};

// Nothing, with strError set, for bad usage.
std::optional<SWindowOptions> ParseWindowOptions(std::span<const std::string> args, std::string& strError);

// The help text of the window's own options; kDemoOptionsHelp follows it.
extern const char* const kWindowUsage;
