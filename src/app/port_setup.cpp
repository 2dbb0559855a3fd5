/*
 * Reads the demo options of a command line and builds the ports a program runs on, either the
 * system's or those of an emulated module. ReadDemoOption fills an SDemoOptions one option at a
 * time, and CPortSetup::Demo turns the result into a module, a link to it and a virtual backend.
 * Both setups own a scheduler, a backend and a watcher, made in that order because the watcher
 * takes references to the other two.
 */
#include "app/port_setup.h"

#include "emulator/fault_plan_text.h"
#include "emulator/module_emulator.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "midi/polling_device_watcher.h"
#include "midi/system_backend.h"
#include "platform/work_scheduler.h"

#include <charconv>

const char* const kDemoOptionsHelp =
    "  --demo               use the built-in emulated module instead of MIDI ports\n"
    "  --fault FAULT        make the emulated module misbehave (repeatable), e.g.\n"
    "                       fail:write-block:3:Write Error, no-reply:check-sum:2,\n"
    "                       resend:5:4, unplug:download:100, late:upload:3:6000\n"
    "  --latency MS         the emulated interface's latency per message (default 1)\n"
    "  --byte-rate BYTES    its bytes per second (default 64000)\n"
    "  --write-time MS      the module's flash write time per block (default 30)\n"
    "  --normal-mode        the module runs its normal firmware, as when not started\n"
    "                       up in the update mode\n";

namespace {

// The whole text has to be the number: "30ms" stops at the m and fails the end test, a minus sign
// is refused for an unsigned, and a value too large for one is an error that leaves nValue as it
// was.
bool ReadNumber(const std::string& strText, unsigned& nValue)
{
    const auto [pEnd, error] = std::from_chars(strText.data(), strText.data() + strText.size(), nValue);
    return error == std::errc() && pEnd == strText.data() + strText.size() && !strText.empty();
}

class CSystemPorts final : public CPortSetup {
public:
    explicit CSystemPorts(CLoop& loop)
        : m_pScheduler(CreateDeviceScheduler()),
          m_pBackend(CreateSystemBackend()),
          m_pWatcher(CreateSystemDeviceWatcher(loop, *m_pScheduler, *m_pBackend))
    {
    }
    CMidiPortBackend& Backend() override { return *m_pBackend; }
    std::optional<std::string> UnavailableReason() const override { return SystemMidiUnavailableReason(); }

private:
    std::unique_ptr<CWorkScheduler> m_pScheduler;
    std::unique_ptr<CMidiPortBackend> m_pBackend;
    std::unique_ptr<CDeviceWatcher> m_pWatcher;
};

class CDemoPorts final : public CPortSetup {
public:
    CDemoPorts(CLoop& loop, const SDemoOptions& options)
        : m_pScheduler(CreateDeviceScheduler()),
          m_module(SEmulatorConfig{.eMode = options.eMode}, WithWriteTime(options)),
          m_link(m_module, *m_pScheduler, options.link),
          m_pBackend(std::make_unique<CVirtualMidiBackend>(*m_pScheduler))
    {
        m_pBackend->Plug("ZVK700 MIDI 1", m_link, {.latency = options.link.latency});
        m_pWatcher = std::make_unique<CPollingDeviceWatcher>(loop, *m_pScheduler, *m_pBackend);
    }

    // The thread stops first; then nothing can reach the module any more.
    ~CDemoPorts() override
    {
        // Left to themselves the members would go in reverse order, the scheduler last. With it
        // gone first, the destructors of the watcher, the backend and the link run without it, so
        // they must not call the scheduler they were given.
        m_pScheduler.reset();
        m_pWatcher.reset();
        m_pBackend.reset();
    }

    CMidiPortBackend& Backend() override { return *m_pBackend; }
    std::optional<std::string> UnavailableReason() const override { return std::nullopt; }

private:
    static SFaultPlan WithWriteTime(const SDemoOptions& options)
    {
        // The write time is added to a delay the faults already ask for: 100 ms there and a write
        // time of 30 ms make 130 ms per block. The caller's options stay unchanged.
        SFaultPlan faults = options.faults;
        faults.nWriteBlockDelayMs += static_cast<unsigned>(options.link.writeTime.count());
        return faults;
    }

    // The order of declaration matters: m_link is built from m_module and the scheduler, so both
    // have to stand before it.
    std::unique_ptr<CWorkScheduler> m_pScheduler;
    CModuleEmulator m_module;
    CLinkModelDevice m_link;
    std::unique_ptr<CVirtualMidiBackend> m_pBackend;
    std::unique_ptr<CPollingDeviceWatcher> m_pWatcher;
};

}  // namespace

bool ReadDemoOption(std::span<const std::string> args, std::size_t& nIndex, SDemoOptions& demo,
                    std::string& strError)
{
    const std::string& strOption = args[nIndex];
    if (strOption == "--normal-mode") {
        demo.eMode = EModuleMode::Normal;
        ++nIndex;
        return true;
    }
    if (strOption != "--fault" && strOption != "--latency" && strOption != "--byte-rate" &&
        strOption != "--write-time")
        return false;
    // The result is true because the option was recognized, not because it was good. nIndex stays
    // on the option here, so a caller has to look at strError before it goes on, or it would read
    // the same option again.
    if (nIndex + 1 >= args.size()) {
        strError = strOption + " needs a value";
        return true;
    }
    const std::string& strValue = args[++nIndex];
    ++nIndex;
    if (strOption == "--fault") {
        AddFault(demo.faults, strValue, strError);
        return true;
    }
    unsigned nValue = 0;
    // Zero is accepted as a latency or a write time, but at zero bytes per second no message would
    // ever arrive.
    if (!ReadNumber(strValue, nValue) || (strOption == "--byte-rate" && nValue == 0)) {
        strError = strOption + ": not a valid number: " + strValue;
        return true;
    }
    if (strOption == "--latency")
        demo.link.latency = std::chrono::milliseconds(nValue);
    else if (strOption == "--byte-rate")
        demo.link.nBytesPerSecond = nValue;
    else
        demo.link.writeTime = std::chrono::milliseconds(nValue);
    return true;
}

std::unique_ptr<CPortSetup> CPortSetup::System(CLoop& loop)
{
    return std::make_unique<CSystemPorts>(loop);
}

std::unique_ptr<CPortSetup> CPortSetup::Demo(CLoop& loop, const SDemoOptions& options)
{
    return std::make_unique<CDemoPorts>(loop, options);
}
