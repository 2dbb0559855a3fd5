// zvk-updater.exe: the updater's window on Windows.

#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "app/window_options.h"
#include "frontends/win32/form_dialog.h"
#include "frontends/win32/help_box_text.h"
#include "platform/instance_lock.h"
#include "platform/state_folder.h"
#include "platform/win32/registry_settings.h"
#include "platform/win32/win32_loop.h"
#include "resources/version.h"

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A program without a console tells its user in a message box.
void Tell(const std::string& strText, UINT nIcon)
{
    const std::string strTitle(kFileDescription);
    ::MessageBoxA(nullptr, strText.c_str(), strTitle.c_str(), MB_OK | nIcon);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string strError;
    const auto options = ParseWindowOptions(args, strError);
    if (!options) {
        Tell("zvk-updater: " + strError + "\nTry 'zvk-updater --help'.", MB_ICONERROR);
        return 2;
    }
    if (options->bHelp) {
        Tell(kHelpBoxText, MB_ICONINFORMATION);
        return 0;
    }

    // The controls of version 6 of the common controls, which draw with visual styles.
    const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                        .dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    CWin32Loop loop;
    const auto pPorts = options->bDemo ? CPortSetup::Demo(loop, options->demo) : CPortSetup::System(loop);
    CFormDialog dialog(loop);
    if (!loop.Window() || !dialog.Window()) {
        Tell("The updater's window cannot be made.", MB_ICONERROR);
        return 1;
    }
    // The demo touches no real port, so it may run beside an updater; it
    // leaves no log behind, and never changes the ports a person chose.
    std::optional<CRegistrySettings> settings;
    if (!options->bDemo)
        settings.emplace();
    CTamrinApp app({.loop = loop,
                    .backend = pPorts->Backend(),
                    .window = dialog,
                    .form = dialog,
                    .pTaskbar = &dialog.TaskbarButton(),
                    .lockDirectory = options->bDemo ? std::filesystem::path() : UserRuntimeDirectory(),
                    .runLog = {.folder = options->bDemo ? std::filesystem::path() : UserStateFolder(), .file = {}},
                    .pSettings = settings ? &*settings : nullptr});
    // Another instance runs: end at once, without a window or a message.
    if (!app.InitInstance())
        return 0;
    dialog.SetFrame(app.Frame());
    loop.SetDialog(dialog.Window(), [&dialog](MSG& message) { return dialog.PreTranslateMessage(message); });
    return loop.Run();
}
