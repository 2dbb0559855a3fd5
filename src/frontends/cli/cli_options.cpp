/*
 * Turns the arguments of zvk-update into an SCliOptions, and words the complaint when a port
 * choice matches no existing port. The parser walks the arguments once, offering each to the demo
 * option reader first, and judges combinations after the loop, so the order of those options does
 * not matter. It looks at text alone; whether the named ports exist is answered separately by
 * UnmatchedChoice, from the lists its caller passes.
 */
#include "frontends/cli/cli_options.h"

#include <algorithm>
#include <charconv>

// The default wait of 10 is written out here by hand and has to follow SCliOptions::nWaitSeconds.
const char* const kCliUsage =
    "Usage: zvk-update [OPTION]...\n"
    "Finds the ZVK700 on the MIDI ports, shows its firmware version beside the\n"
    "version this updater carries, and writes the update into it.\n"
    "\n"
    "  --check              only show the version line\n"
    "  --list               list the MIDI ports and the input/output pairs in the\n"
    "                       order they are tried, each with the rule that made it\n"
    "  --port TEXT          try only the ports whose names contain TEXT (any case)\n"
    "  --in TEXT --out TEXT try only the input and the output whose names contain\n"
    "                       these texts, as one pair, whatever their names\n"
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
    "  2    bad usage, or --port, --in or --out names no port there is\n"
    "  3    no module found within the wait\n"
    "  4    the module runs its normal firmware: start it up in the update mode\n"
    "  5    another ZVK700 updater is running\n"
    "  130  Ctrl+C while looking for the module or asking, before writing\n";

// strError should come in empty: it is tested after each demo option, where a text left over from
// before could make a good option count as failed.
std::optional<SCliOptions> ParseCliOptions(std::span<const std::string> args, std::string& strError)
{
    SCliOptions options;
    bool bModeGiven = false;
    bool bDemoOptions = false;
    bool bPortGiven = false;
    bool bInOutGiven = false;
    // Repeating one mode is accepted, a second, different one is not. bModeGiven is needed because
    // eMode starts as Update, which would otherwise clash with the first --check or --list.
    const auto setMode = [&](SCliOptions::EMode eMode) {
        if (bModeGiven && options.eMode != eMode) {
            strError = "--check and --list cannot be combined";
            return false;
        }
        bModeGiven = true;
        options.eMode = eMode;
        return true;
    };
    // The loop header does not advance i; each branch steps past what it used. ReadDemoOption has
    // to do the same when it returns true, or the loop would not end.
    for (std::size_t i = 0; i < args.size();) {
        if (ReadDemoOption(args, i, options.demo, strError)) {
            // True together with an error text means that the option was a demo option but could
            // not be used.
            if (!strError.empty())
                return std::nullopt;
            bDemoOptions = true;
            continue;
        }
        const std::string& strArg = args[i++];
        if (strArg == "--help" || strArg == "-h") {
            // Returns at once, skipping the later arguments and the combination checks: "--help
            // --bogus" shows the help, while "--bogus --help" fails on the first word.
            options.eMode = SCliOptions::EMode::Help;
            return options;
        }
        if (strArg == "--check" || strArg == "--list") {
            if (!setMode(strArg == "--check" ? SCliOptions::EMode::Check : SCliOptions::EMode::List))
                return std::nullopt;
        } else if (strArg == "--yes" || strArg == "-y") {
            options.bYes = true;
        } else if (strArg == "--log") {
            // A missing value and an empty one are refused alike; any other next argument is taken
            // as the file name, even one that begins with dashes.
            if (i >= args.size() || args[i].empty()) {
                strError = "--log needs a file name";
                return std::nullopt;
            }
            options.logFile = args[i++];
        } else if (strArg == "--port" || strArg == "--in" || strArg == "--out") {
            // An empty text has to be refused, since in SPortChoice it stands for a direction that
            // was not chosen.
            if (i >= args.size() || args[i].empty()) {
                strError = strArg + " needs a part of a port's name";
                return std::nullopt;
            }
            const std::string& strText = args[i++];
            // "--port zvk" fills both directions, --in and --out one each. The two flags remember
            // which form was used, as the stored texts alone cannot tell.
            if (strArg != "--out")
                options.ports.strIn = strText;
            if (strArg != "--in")
                options.ports.strOut = strText;
            (strArg == "--port" ? bPortGiven : bInOutGiven) = true;
        } else if (strArg == "--demo") {
            options.bDemo = true;
        } else if (strArg == "--wait") {
            const std::string strValue = i < args.size() ? args[i++] : std::string();
            int nSeconds = -1;
            // The whole value must be a number: "10s" stops before the s, so pEnd is not the end;
            // "99999999999" is out of range for an int; "-3" parses but falls below 1.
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
    if (bPortGiven && bInOutGiven) {
        strError = "--port cannot be combined with --in or --out";
        return std::nullopt;
    }
    // Tested only now so that a demo option may stand before --demo.
    if (bDemoOptions && !options.bDemo) {
        strError = kDemoOptionsNeedDemo;
        return std::nullopt;
    }
    return options;
}

// Each direction is judged by itself, so one call can report both an input and an output that
// match nothing. An empty text makes no demand and cannot fail, even when there are no ports.
std::optional<std::string> UnmatchedChoice(const SPortChoice& choice, std::span<const std::string> astrInputs,
                                           std::span<const std::string> astrOutputs)
{
    // With ports A and B the list is a line break before each indented name; with no ports, "
    // none" stays on the sentence's own line.
    const auto listed = [](std::span<const std::string> astrNames) {
        std::string strList;
        for (const std::string& strName : astrNames)
            strList += "\n  " + strName;
        return astrNames.empty() ? std::string(" none") : strList;
    };
    std::string strWhy;
    if (!choice.strIn.empty() &&
        !std::ranges::any_of(astrInputs, [&](const std::string& s) { return ChoiceTakesInput(choice, s); }))
        strWhy += "no MIDI input's name contains \"" + choice.strIn + "\". The inputs are:" + listed(astrInputs) + "\n";
    if (!choice.strOut.empty() &&
        !std::ranges::any_of(astrOutputs, [&](const std::string& s) { return ChoiceTakesOutput(choice, s); }))
        strWhy += "no MIDI output's name contains \"" + choice.strOut + "\". The outputs are:" + listed(astrOutputs) + "\n";
    if (strWhy.empty())
        return std::nullopt;
    // Each complaint ends in a line break; dropping the last one keeps the break between two
    // complaints and leaves the end to the caller.
    strWhy.pop_back();
    return strWhy;
}
