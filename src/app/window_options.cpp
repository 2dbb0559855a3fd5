/*
 * Parses the window's arguments in one pass: each goes to ReadDemoOption first, and what that does
 * not recognise is matched against --demo and --help, with anything else ending in an error.
 */
#include "app/window_options.h"

const char* const kWindowUsage =
    "Usage: zvk-updater [OPTION]...\n"
    "Finds the ZVK700 on the MIDI ports and updates its firmware.\n"
    "\n"
    "  --help               show this text\n";

std::optional<SWindowOptions> ParseWindowOptions(std::span<const std::string> args, std::string& strError)
{
    SWindowOptions options;
    bool bDemoOptions = false;
    for (std::size_t i = 0; i < args.size();) {
        if (ReadDemoOption(args, i, options.demo, strError)) {
            if (!strError.empty())
                return std::nullopt;
            bDemoOptions = true;
            continue;
        }
        const std::string& strArg = args[i++];
        if (strArg == "--demo") {
            options.bDemo = true;
        } else if (strArg == "--help" || strArg == "-h") {
            options.bHelp = true;
            return options;
        } else {
            strError = "unknown option: " + strArg;
            return std::nullopt;
        }
    }
    // Checked only after the loop, so --demo may follow the options that need it; --help has
    // already returned by then.
    if (bDemoOptions && !options.bDemo) {
        strError = kDemoOptionsNeedDemo;
        return std::nullopt;
    }
    return options;
}
