/*
 * Turns the command line into SEmulatorOptions, or into an error text and no options.
 * ParseEmulatorOptions walks the arguments once, and the small parsers above it each accept a
 * whole text or refuse it, so trailing characters are not silently dropped. Model, mode and
 * version stamps go into the emulator's configuration, while faults, pacing, port names and the
 * memory file are kept beside it. Rules that involve several options are checked after the loop,
 * so the options may come in any order.
 */
#include "emulator/program/emulator_options.h"

#include "emulator/fault_plan_text.h"
#include "protocol/model_table.h"

#include <charconv>
#include <regex>

// The parser compares option names literally, so an option that is added or renamed there has to
// be changed here too.
const char* const kEmulatorUsage =
    "Usage: zvk-emulator (--seq | --rawmidi DEVICE) [options]\n"
    "The ZVK700 module's update firmware on a real MIDI port.\n"
    "\n"
    "  --seq                   be a sequencer client with one duplex port \"ZVK700\"\n"
    "  --in-name NAME --out-name NAME\n"
    "                          with --seq: two ports instead, one the module sends from\n"
    "                          (a MIDI input to the updater) and one it hears on\n"
    "  --rawmidi DEVICE        talk through a raw MIDI device: hw:N,M or /dev/snd/midiCNDM\n"
    "                          (the raw side of a VirMIDI card, the device side of a USB gadget)\n"
    "  --model CODE            model code to report: ZVK-SB (the ZVK700, default) or ZVK-SA\n"
    "  --normal-mode           start in normal mode: answer the Identity Request only\n"
    "  --program-version V.VV  version stamp of the program area at start (default 1.20)\n"
    "  --voice-version V.VV    version stamp of the voice area at start (default 1.20)\n"
    "  --fault FAULT           misbehave as FAULT says (may be repeated), e.g.\n"
    "                          no-reply:download:3, fail:write-block:1:Write Error,\n"
    "                          resend:5:2, unplug:download:40 (the emulator then ends)\n"
    "  --pace BYTES:MS         write replies in bursts of BYTES with MS between them\n"
    "                          (default 1024:2); --pace 0 writes as fast as the port takes it\n"
    "  --memory-file FILE      write the module's memory (8 MiB) into FILE at exit\n"
    "  --help                  show this text\n"
    "\n"
    "Prints a line with \"ready\" once it can receive; ends on SIGTERM or SIGINT.\n";

namespace {

// Accepts decimal digits only: from_chars takes no leading blank or plus sign, and no minus for an
// unsigned type. A value too large for unsigned is refused as well, and so is "12x", because
// parsing stops before the end.
std::optional<unsigned> Number(const std::string& strText)
{
    unsigned nValue = 0;
    const auto [pEnd, error] = std::from_chars(strText.data(), strText.data() + strText.size(), nValue);
    if (strText.empty() || error != std::errc() || pEnd != strText.data() + strText.size())
        return std::nullopt;
    return nValue;
}

// "1.20" is stamped as "120".
std::optional<std::string> StampVersion(const std::string& strVersion)
{
    // One digit, a point and exactly two digits: "1.2" and "10.20" are refused.
    static const std::regex kVersion(R"(([0-9])\.([0-9]{2}))");
    std::smatch match;
    if (!std::regex_match(strVersion, match, kVersion))
        return std::nullopt;
    return match[1].str() + match[2].str();
}

// "1024:2" gives bursts of 1024 bytes with 2 ms between them. Only a bare "0" yields a burst size
// of zero; "0:5" is refused. "1024:" fails because Number refuses the empty text, and "1:2:3"
// because "2:3" is not a number. A gap of zero, as in "64:0", is accepted.
std::optional<SPacing> Pacing(const std::string& strText)
{
    if (strText == "0")
        return SPacing{.nBurstBytes = 0};
    const std::size_t nColon = strText.find(':');
    if (nColon == std::string::npos)
        return std::nullopt;
    const std::optional<unsigned> nBytes = Number(strText.substr(0, nColon));
    const std::optional<unsigned> nMs = Number(strText.substr(nColon + 1));
    if (!nBytes || !nMs || *nBytes == 0)
        return std::nullopt;
    return SPacing{.nBurstBytes = *nBytes, .gap = std::chrono::milliseconds(*nMs)};
}

// Changes presets already in the configuration and adds none: if no stamp has this address,
// nothing happens.
void SetStampVersion(SEmulatorConfig& config, std::uint32_t nAddress, const std::string& strVersion)
{
    for (SStampPreset& stamp : config.aStamps) {
        if (stamp.nAddress == nAddress)
            stamp.strVersion = strVersion;
    }
}

}  // namespace

std::optional<std::string> RawMidiDeviceName(const std::string& strGiven)
{
    static const std::regex kHw(R"(hw:([0-9]{1,2}),([0-9]{1,2})(,([0-9]{1,2}))?)");
    static const std::regex kNode(R"(/dev/snd/midiC([0-9]{1,2})D([0-9]{1,2}))");
    std::smatch match;
    if (std::regex_match(strGiven, match, kHw))
        return strGiven;
    // The node names card and device but no subdevice: "/dev/snd/midiC1D0" becomes "hw:1,0".
    if (std::regex_match(strGiven, match, kNode))
        return "hw:" + match[1].str() + "," + match[2].str();
    return std::nullopt;
}

std::optional<SEmulatorOptions> ParseEmulatorOptions(std::span<const std::string> args, std::string& strError)
{
    SEmulatorOptions options;
    // Kept apart from eAttach, whose default is already Sequencer and so cannot tell whether the
    // user chose anything.
    bool bAttached = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& strOption = args[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as an
        // option. Whatever follows is taken, even if it looks like an option: "--in-name --seq"
        // names the port "--seq". strOption stays bound to the option itself.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                strError = strOption + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (strOption == "--help") {
            // Parsing goes on, so a faulty option after --help is still an error.
            options.bHelp = true;
        } else if (strOption == "--seq") {
            options.eAttach = SEmulatorOptions::EAttach::Sequencer;
            bAttached = true;
        } else if (strOption == "--rawmidi") {
            const std::optional<std::string> strDevice = value();
            if (!strDevice)
                return std::nullopt;
            const std::optional<std::string> strName = RawMidiDeviceName(*strDevice);
            if (!strName) {
                strError = "not a raw MIDI device: " + *strDevice + " (hw:N,M or /dev/snd/midiCNDM)";
                return std::nullopt;
            }
            // The last of --seq and --rawmidi decides where to attach.
            options.eAttach = SEmulatorOptions::EAttach::RawMidi;
            options.strRawMidi = *strName;
            bAttached = true;
        } else if (strOption == "--in-name" || strOption == "--out-name") {
            const std::optional<std::string> strName = value();
            if (!strName)
                return std::nullopt;
            (strOption == "--in-name" ? options.strInName : options.strOutName) = *strName;
        } else if (strOption == "--model") {
            const std::optional<std::string> strCode = value();
            if (!strCode)
                return std::nullopt;
            const SModel* pModel = FindModelByCode(*strCode);
            if (!pModel) {
                strError = "unknown model code: " + *strCode;
                return std::nullopt;
            }
            // Code and identity are taken from the same table entry, so that the two agree in what
            // the module reports.
            options.config.strModelCode = pModel->strCode;
            options.config.abIdentity = pModel->abIdentity;
        } else if (strOption == "--normal-mode") {
            options.config.eMode = EModuleMode::Normal;
        } else if (strOption == "--program-version" || strOption == "--voice-version") {
            const std::optional<std::string> strVersion = value();
            if (!strVersion)
                return std::nullopt;
            const std::optional<std::string> strStamp = StampVersion(*strVersion);
            if (!strStamp) {
                strError = "not a version like 1.20: " + *strVersion;
                return std::nullopt;
            }
            SetStampVersion(options.config,
                            strOption == "--program-version" ? kProgramStampAddress : kVoiceStampAddress, *strStamp);
        } else if (strOption == "--fault") {
            // Faults gather in one plan over repeated options, whereas a repeated single-value
            // option replaces the earlier value.
            const std::optional<std::string> strFault = value();
            if (!strFault || !AddFault(options.faults, *strFault, strError))
                return std::nullopt;
        } else if (strOption == "--pace") {
            const std::optional<std::string> strPace = value();
            if (!strPace)
                return std::nullopt;
            const std::optional<SPacing> pacing = Pacing(*strPace);
            if (!pacing) {
                strError = "not a pacing like 1024:2 or 0: " + *strPace;
                return std::nullopt;
            }
            options.pacing = *pacing;
        } else if (strOption == "--memory-file") {
            const std::optional<std::string> strFile = value();
            if (!strFile)
                return std::nullopt;
            options.memoryFile = *strFile;
        } else {
            strError = "unknown option: " + strOption;
            return std::nullopt;
        }
    }
    if (!bAttached && !options.bHelp) {
        strError = "say where to attach: --seq or --rawmidi DEVICE";
        return std::nullopt;
    }
    // The first test lets through both names or neither, so the second needs to look at only one.
    // An empty name counts as not given.
    if (options.strInName.empty() != options.strOutName.empty() ||
        (!options.strInName.empty() && options.eAttach != SEmulatorOptions::EAttach::Sequencer)) {
        strError = "--in-name and --out-name go together, with --seq";
        return std::nullopt;
    }
    return options;
}
