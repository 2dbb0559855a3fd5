#pragma once

#include "emulator/emulator_config.h"
#include "emulator/fault_plan.h"
#include "emulator/program/paced_writer.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

// What the command line asks of zvk-emulator.
struct SEmulatorOptions {
    enum class EAttach { RawMidi, Sequencer };

    EAttach eAttach = EAttach::Sequencer;
    // The raw MIDI device as alsa-lib names it: "hw:N,M" or "hw:N,M,S".
    std::string strRawMidi{};
    // With --seq: the names of a port the module sends from and a port it
    // hears on, instead of one duplex port; both or neither.
    std::string strInName{};
    std::string strOutName{};
    SEmulatorConfig config{};
    SFaultPlan faults{};
    SPacing pacing{};
    // Where the module's memory is written at exit; empty: nowhere.
    std::filesystem::path memoryFile{};
    bool bHelp = false;
};

// The alsa-lib name of a raw MIDI device given as "hw:N,M[,S]" or as its
// device node "/dev/snd/midiCNDM"; nothing for anything else, so that no
// text from the command line reaches alsa-lib's configuration as a plugin.
std::optional<std::string> RawMidiDeviceName(const std::string& strGiven);

// Nothing, with a reason in strError, for a command line that asks nothing sensible.
std::optional<SEmulatorOptions> ParseEmulatorOptions(std::span<const std::string> args, std::string& strError);

extern const char* const kEmulatorUsage;
