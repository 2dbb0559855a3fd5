#include "frontends/cli/cli_options.h"

#include <charconv>

const char* const kCliUsage =
    "Usage: zvk-update [OPTION]...\n"
    "Finds the ZVK700 on the MIDI ports, shows its firmware version beside the\n"
    "version this updater carries, and writes the update into it.\n"
    "\n"
    "  --check              only show the version line\n"
    "  --list               list the MIDI ports and the input/output pairs of one name\n"
    "  --yes                write without asking\n"
    "  --wait SECONDS       how long to look for the module, 1 or more (default 10)\n"
    "  --log FILE           log the check pass and the installation into FILE,\n"
    "                       replaced at start, instead of the user's state folder;\n"
    "                       a missing folder of FILE is made\n"
    "  --help               show this text\n";

const char* const kCliExitStatusHelp =
    "\n"
    "Exit status:\n"
    "  0    completed (--check: the version line was shown)\n"
    "  1    the update failed or was not done, the module's version could not be\n"
    "       read, or (--list) the MIDI system cannot be opened; why is on stderr\n"
    "  2    bad usage\n"
    "  3    no module found within the wait\n"
    "  4    the module runs its normal firmware: start it up in the update mode\n"
    "  5    another ZVK700 updater is running\n"
    "  130  Ctrl+C while looking for the module or asking, before writing\n";

std::optional<SCliOptions> ParseCliOptions(std::span<const std::string> args, std::string& strError)
{
    SCliOptions options;
    bool bModeGiven = false;
    bool bDemoOptions = false;
    const auto setMode = [&](SCliOptions::EMode eMode) {
        if (bModeGiven && options.eMode != eMode) {
            strError = "--check and --list cannot be combined";
            return false;
        }
        bModeGiven = true;
        options.eMode = eMode;
        return true;
    };
    for (std::size_t i = 0; i < args.size();) {
        if (ReadDemoOption(args, i, options.demo, strError)) {
            if (!strError.empty())
                return std::nullopt;
            bDemoOptions = true;
            continue;
        }
        const std::string& strArg = args[i++];
        if (strArg == "--help" || strArg == "-h") {
            options.eMode = SCliOptions::EMode::Help;
            return options;
        }
        if (strArg == "--check" || strArg == "--list") {
            if (!setMode(strArg == "--check" ? SCliOptions::EMode::Check : SCliOptions::EMode::List))
                return std::nullopt;
        } else if (strArg == "--yes" || strArg == "-y") {
            options.bYes = true;
        } else if (strArg == "--log") {
            if (i >= args.size() || args[i].empty()) {
                strError = "--log needs a file name";
                return std::nullopt;
            }
            options.logFile = args[i++];
        } else if (strArg == "--demo") {
            options.bDemo = true;
        } else if (strArg == "--wait") {
            const std::string strValue = i < args.size() ? args[i++] : std::string();
            int nSeconds = -1;
            const auto [pEnd, error] = std::from_chars(strValue.data(), strValue.data() + strValue.size(), nSeconds);
            // No wait at all could never find a module.
            if (strValue.empty() || error != std::errc() || pEnd != strValue.data() + strValue.size() || nSeconds < 1) {
                strError = "--wait needs a number of seconds, 1 or more";
                return std::nullopt;
            }
            options.nWaitSeconds = nSeconds;
        } else {
            strError = "unknown option: " + strArg;
            return std::nullopt;
        }
    }
    if (bDemoOptions && !options.bDemo) {
        strError = kDemoOptionsNeedDemo;
        return std::nullopt;
    }
    return options;
}
