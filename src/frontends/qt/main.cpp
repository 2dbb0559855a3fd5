// zvk-updater: the updater's window.

#include "app/main_frame.h"
#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "app/window_options.h"
#include "platform/instance_lock.h"
#include "platform/state_folder.h"
#include "platform/qt/qt_loop.h"
#include "platform/qt/qt_settings.h"
#include "frontends/qt/form_window.h"
#include "frontends/qt/launcher_progress.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Desktops tie the window and its launcher progress to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("zvk-updater"));
    // What Qt left of the command line is ours.
    std::vector<std::string> args;
    for (const QString& strArg : QApplication::arguments().mid(1))
        args.push_back(strArg.toStdString());
    std::string strError;
    const auto options = ParseWindowOptions(args, strError);
    if (!options) {
        std::fprintf(stderr, "zvk-updater: %s\nTry 'zvk-updater --help'.\n", strError.c_str());
        return 2;
    }
    if (options->bHelp) {
        std::fputs(kWindowUsage, stdout);
        std::fputs(kDemoOptionsHelp, stdout);
        return 0;
    }

    CQtLoop loop;
    const auto pPorts = options->bDemo ? CPortSetup::Demo(loop, options->demo) : CPortSetup::System(loop);
    CFormWindow window(loop);
    CLauncherProgress taskbar(QStringLiteral("zvk-updater.desktop"));
    // The demo touches no real port, so it may run beside an updater; it
    // leaves no log behind, and never changes the ports a person chose.
    std::optional<CQtSettings> settings;
    if (!options->bDemo)
        settings.emplace();
    CTamrinApp app({.loop = loop,
                    .backend = pPorts->Backend(),
                    .window = window,
                    .form = window,
                    .pTaskbar = &taskbar,
                    .lockDirectory = options->bDemo ? std::filesystem::path() : UserRuntimeDirectory(),
                    .runLog = {.folder = options->bDemo ? std::filesystem::path() : UserStateFolder(), .file = {}},
                    .pSettings = settings ? &*settings : nullptr});
    // Another instance runs: end at once, without a window or a message.
    if (!app.InitInstance())
        return 0;
    window.SetCloseRequestHandler([&app] { return app.Frame().OnSysCommand(CMainFrame::kScClose); });
    return QApplication::exec();
}
