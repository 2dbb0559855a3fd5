#pragma once

#include "emulator/emulator_config.h"
#include "emulator/fault_plan.h"
#include "emulator/link_model.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

class CLoop;
class CMidiPortBackend;

// The emulated module of a demo: how its interface carries messages, what
// goes wrong on purpose, and whether it was started up in the update mode.
struct SDemoOptions {
    SLinkModel link{};
    SFaultPlan faults{};
    EModuleMode eMode = EModuleMode::Update;
};

// Reads one demo option at args[nIndex] (--fault, --latency, --byte-rate,
// --write-time with their values, --normal-mode) and moves nIndex past it. Returns false
// when args[nIndex] is no demo option; a bad value sets strError.
bool ReadDemoOption(std::span<const std::string> args, std::size_t& nIndex, SDemoOptions& demo,
                    std::string& strError);

// The help text of the demo options.
extern const char* const kDemoOptionsHelp;

// Why a command line with demo options but without --demo is bad usage:
// they would be ignored on the real ports.
inline constexpr const char* kDemoOptionsNeedDemo = "the emulated module's options need --demo";

// The MIDI ports a program runs on, with the watcher of their list and the
// thread their devices' work runs on: the system's ports, or one port pair
// with the built-in module emulator behind it.
class CPortSetup {
public:
    virtual ~CPortSetup() = default;
    virtual CMidiPortBackend& Backend() = 0;
    // Why the ports cannot be listed or opened now, for a message; nothing
    // when they can.
    virtual std::optional<std::string> UnavailableReason() const = 0;

    static std::unique_ptr<CPortSetup> System(CLoop& loop);
    static std::unique_ptr<CPortSetup> Demo(CLoop& loop, const SDemoOptions& options);
};
