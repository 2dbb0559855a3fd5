#include "frontends/cli/update_session.h"

#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "emulator/module_emulator.h"
#include "frontends/cli/terminal_surface.h"
#include "memory_stream.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "platform/sim_loop.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The terminal's steps come when the test says.
class CSteppedConsole final : public CConsole {
public:
    void Start(CConsoleEvents& events) override { m_pEvents = &events; }
    void Listen(bool) override {}
    void Stop() override { m_pEvents = nullptr; }
    void Step()
    {
        if (m_pEvents)
            m_pEvents->OnStep();
    }

private:
    CConsoleEvents* m_pEvents = nullptr;
};

class CVirtualPorts final : public CPortSetup {
public:
    explicit CVirtualPorts(CMidiPortBackend& backend) : m_backend(backend) {}
    CMidiPortBackend& Backend() override { return m_backend; }
    std::optional<std::string> UnavailableReason() const override { return std::nullopt; }

private:
    CMidiPortBackend& m_backend;
};

struct SOutcomeCase {
    const char* pszName;
    SFaultPlan faults;
    EExit eExit;
};

class UpdateSessionOutcome : public testing::TestWithParam<SOutcomeCase> {};

// A step comes long after the press, as when a loaded machine's timer lags a
// short update: the update has started and ended in between, the check pass
// has run again, and the program still ends with that update's outcome
// instead of looking for the module anew.
TEST_P(UpdateSessionOutcome, AnUpdateThatStartsAndEndsBetweenTwoStepsEndsTheProgramWithItsOutcome)
{
    CSimLoop loop;
    CVirtualMidiBackend backend{loop};
    CModuleEmulator module({}, GetParam().faults);
    backend.Plug("ZVK700 MIDI 1", module, {.latency = 2ms});
    CMemoryStream out;
    CMemoryStream err;
    CTerminalSurface surface(out.File(), err.File(), false);
    CTempDirectory lockDirectory;
    CTamrinApp app(CTamrinApp::SParts{.loop = loop, .backend = backend, .window = surface, .form = surface,
                                      .pTaskbar = &surface, .lockDirectory = lockDirectory.Path()});
    ASSERT_TRUE(app.InitInstance());
    CVirtualPorts ports(backend);
    CSteppedConsole console;
    CUpdateSession session(loop, app, surface, console, ports, SCliOptions{.bYes = true}, false);
    session.Start();

    // Found and checked, then pressed; then the whole update in one step's time.
    for (int nStep = 0; nStep < 4 && !loop.ExitCode(); ++nStep) {
        loop.RunFor(30min);
        console.Step();
    }

    EXPECT_EQ(loop.ExitCode(), static_cast<int>(GetParam().eExit)) << out.Text() << err.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateSessionOutcome,
    testing::Values(
        SOutcomeCase{"Completed", {}, EExit::Completed},
        SOutcomeCase{"WriteBlockFailed",
                     {.aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 1, .strText = "Write Error"}}},
                     EExit::Failed}),
    [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
