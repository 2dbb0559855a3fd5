// zvk-updater: the updater's window.

#include "app/main_frame.h"
#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "platform/instance_lock.h"
#include "platform/qt/qt_loop.h"
#include "frontends/qt/form_window.h"
#include "frontends/qt/launcher_progress.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: zvk-updater [OPTION]...\n"
    "Finds the ZVK700 on the MIDI ports and updates its firmware.\n"
    "\n"
    "  --help               show this text\n";

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Desktops tie the window and its launcher progress to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("zvk-updater"));
    // What Qt left of the command line is ours.
    std::vector<std::string> args;
    for (const QString& strArg : QApplication::arguments().mid(1))
        args.push_back(strArg.toStdString());
    bool bDemo = false;
    SDemoOptions demo;
    for (std::size_t i = 0; i < args.size();) {
        std::string strError;
        if (ReadDemoOption(args, i, demo, strError)) {
            if (!strError.empty()) {
                std::fprintf(stderr, "zvk-updater: %s\n", strError.c_str());
                return 2;
            }
            continue;
        }
        const std::string& strArg = args[i++];
        if (strArg == "--demo") {
            bDemo = true;
        } else if (strArg == "--help" || strArg == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kDemoOptionsHelp, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "zvk-updater: unknown option: %s\nTry 'zvk-updater --help'.\n", strArg.c_str());
            return 2;
        }
    }

    CQtLoop loop;
    const auto pPorts = bDemo ? CPortSetup::Demo(loop, demo) : CPortSetup::System(loop);
    CFormWindow window(loop);
    CLauncherProgress taskbar(QStringLiteral("zvk-updater.desktop"));
    // The demo touches no real port, so it may run beside an updater.
    CTamrinApp app({.loop = loop,
                    .backend = pPorts->Backend(),
                    .window = window,
                    .form = window,
                    .pTaskbar = &taskbar,
                    .lockDirectory = bDemo ? std::filesystem::path() : UserRuntimeDirectory()});
    // Another instance runs: end at once, without a window or a message.
    if (!app.InitInstance())
        return 0;
    window.SetCloseRequestHandler([&app] { return app.Frame().OnSysCommand(CMainFrame::kScClose); });
    return QApplication::exec();
}
