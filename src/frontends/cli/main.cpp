// zvk-update: the updater on the command line.

#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "platform/instance_lock.h"
#include "platform/state_folder.h"
#include "platform/terminal.h"
#include "frontends/cli/cli_options.h"
#include "frontends/cli/port_listing.h"
#include "frontends/cli/terminal_surface.h"
#include "frontends/cli/update_session.h"
#include "midi/port_list.h"

#if defined(_WIN32)
#include "platform/win32/win32_loop.h"
#include "frontends/cli/win32_console.h"
#else
#include "platform/qt/qt_loop.h"
#include "frontends/cli/qt_console.h"

#include <QCoreApplication>
#endif

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
#if defined(_WIN32)
    // The runtime writes an unbuffered stream to a console character by
    // character, each a round trip to the console: held whole until it is
    // flushed (the surface flushes each piece of its output, the rest goes
    // at the end), a piece is one write.
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    std::setvbuf(stderr, nullptr, _IOFBF, 4096);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string strError;
    const auto options = ParseCliOptions(args, strError);
    if (!options) {
        std::fprintf(stderr, "zvk-update: %s\nTry 'zvk-update --help'.\n", strError.c_str());
        return static_cast<int>(EExit::Usage);
    }
    if (options->eMode == SCliOptions::EMode::Help) {
        std::fputs(kCliUsage, stdout);
        std::fputs(kDemoOptionsHelp, stdout);
        std::fputs(kCliExitStatusHelp, stdout);
        return static_cast<int>(EExit::Completed);
    }
    const bool bCanAsk = IsTerminal(EStdStream::Input);
    if (options->eMode == SCliOptions::EMode::Update && !options->bYes && !options->bDemo && !bCanAsk) {
        std::fputs("zvk-update: standard input is not a terminal, so nothing is written without --yes.\n", stderr);
        return static_cast<int>(EExit::Usage);
    }

#if defined(_WIN32)
    CWin32Loop loop;
    CWin32Console console;
    if (!loop.Window()) {
        std::fputs("zvk-update: the program's message window cannot be made.\n", stderr);
        return static_cast<int>(EExit::Failed);
    }
#else
    QCoreApplication application(argc, argv);
    CQtLoop loop;
    CQtConsole console;
#endif
    const auto pPorts = options->bDemo ? CPortSetup::Demo(loop, options->demo) : CPortSetup::System(loop);
    if (!options->ports.Empty() && !pPorts->UnavailableReason()) {
        // Told now, rather than after a wait that could never find the module.
        const SPortList ports = SPortList::Take(pPorts->Backend());
        if (const auto strWhy = UnmatchedChoice(options->ports, ports.astrInputs, ports.astrOutputs)) {
            std::fprintf(stderr, "zvk-update: %s\n", strWhy->c_str());
            return static_cast<int>(EExit::Usage);
        }
    }
    if (options->eMode == SCliOptions::EMode::List) {
        // Empty lists would hide why there are no ports.
        if (const auto strWhy = pPorts->UnavailableReason()) {
            std::fprintf(stderr, "zvk-update: %s\n", strWhy->c_str());
            return static_cast<int>(EExit::Failed);
        }
        PrintPorts(pPorts->Backend(), options->ports, stdout);
        return static_cast<int>(EExit::Completed);
    }

    CTerminalSurface surface(stdout, stderr, IsTerminal(EStdStream::Output));
    loop.SetWarningSink([&surface](const std::string& strText) { surface.Say(strText, true); });
    // The demo touches no real port, so it may run beside an updater; its
    // runs are logged only where the person asks.
    // The log is named after a failure: whole, so it can be found from anywhere.
    std::error_code error;
    SRunLogPlace runLog{.folder = {},
                        .file = options->logFile.empty() ? options->logFile
                                                          : std::filesystem::absolute(options->logFile, error)};
    if (runLog.Empty() && !options->bDemo)
        runLog.folder = UserStateFolder();
    CTamrinApp app({.loop = loop,
                    .backend = pPorts->Backend(),
                    .window = surface,
                    .form = surface,
                    .pTaskbar = &surface,
                    .lockDirectory = options->bDemo ? std::filesystem::path() : UserRuntimeDirectory(),
                    .runLog = runLog,
                    .pSettings = nullptr,
                    .portChoice = options->ports});
    if (!app.InitInstance()) {
        std::fputs("zvk-update: another ZVK700 updater is running; close it and try again.\n", stderr);
        return static_cast<int>(EExit::AnotherUpdater);
    }
    CUpdateSession session(loop, app, surface, console, *pPorts, *options, bCanAsk);
    session.Start();
#if defined(_WIN32)
    const int nExit = loop.Run();
#else
    const int nExit = QCoreApplication::exec();
#endif
    // A log that failed after the last run was shown has not been warned of yet.
    if (CRunLog* pLog = app.RunLog()) {
        pLog->Drain();
        if (const auto strWarning = pLog->TakeWarning())
            surface.Say("zvk-update: " + *strWarning, true);
    }
    return nExit;
}
