// The floor of a demo update: the same run as `zvk-update --demo`, with the
// same link model, in virtual time. Every message crosses the link at its
// byte rate and latency, every block takes the flash's write time, and every
// pause the program makes (before each routed reply, after opening each
// image, after each area, around opening ports) is kept, but processing
// takes no time at all. Prints the run's duration in milliseconds.
//
//   zvk_demo_floor [--latency MS] [--byte-rate BYTES] [--write-time MS]

#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "app/taskbar_surface.h"
#include "app/window_surface.h"
#include "emulator/module_emulator.h"
#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "platform/sim_loop.h"
#include "ui/form_surface.h"
#include "ui/tamrin_view.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Nobody looks: only whether Update is offered matters.
class CHeadless final : public CFormSurface, public CWindowSurface {
public:
    void SetLine(int, const std::string&) override {}
    void EnableButton(EButton eButton, bool bEnable) override
    {
        if (eButton == EButton::Update)
            bUpdateEnabled = bEnable;
    }
    void SetFocus(EButton) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int) override {}
    void SetProgressStep(int) override {}
    void SetProgressColor(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void EnableSystemClose(bool) override {}
    void SetTitle(const std::string&) override {}
    void Show() override {}
    void Destroy() override {}

    bool bUpdateEnabled = false;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    SDemoOptions demo;
    for (std::size_t i = 0; i < args.size();) {
        std::string strError;
        if (!ReadDemoOption(args, i, demo, strError) || !strError.empty()) {
            std::fprintf(stderr, "zvk_demo_floor: %s\n", strError.empty() ? "unknown option" : strError.c_str());
            return 2;
        }
    }

    SFaultPlan faults = demo.faults;
    faults.nWriteBlockDelayMs += static_cast<unsigned>(demo.link.writeTime.count());
    CModuleEmulator module({}, faults);
    CSimLoop loop;
    CLinkModelDevice link(module, loop, demo.link);
    CVirtualMidiBackend backend(loop);
    backend.Plug("ZVK700 MIDI 1", link, {.latency = demo.link.latency});
    CHeadless surface;
    CTamrinApp app({.loop = loop, .backend = backend, .window = surface, .form = surface});
    if (!app.InitInstance())
        return 1;

    // As zvk-update does: Update once the check pass has shown the versions.
    const auto ready = [&] {
        const SRunRecord& run = app.Doc().LastRun();
        return surface.bUpdateEnabled && run.eKind == ERunKind::CheckPass && run.Ended();
    };
    if (!loop.RunUntil(ready, std::chrono::minutes(1)))
        return 1;
    loop.Post(Cmd::UpdateButton);
    loop.RunPending();
    if (!loop.RunUntil([&] { return app.View().m_bBusy == 0; }, std::chrono::hours(1)))
        return 1;
    const bool bCompleted = app.Doc().LastRun().eEnd == ERunEnd::Completed;
    std::printf("%lld\n", static_cast<long long>(loop.Now().count()));
    return bCompleted ? 0 : 1;
}
