#pragma once

#include "frontends/cli/cli_options.h"
#include "frontends/cli/console.h"

#include <chrono>
#include <memory>
#include <string>

class CLoop;
class CPortSetup;
class CRunLog;
class CTamrinApp;
class CTerminalSurface;

// What zvk-update does with a running application: waits for the module to
// be found and checked, asks before writing, presses Update, and ends the
// program with the status of what happened. Standard input is read without
// blocking the loop, and Ctrl+C during an update asks before it stops. The
// session, not the form, tells of the run logs: a log that cannot be written
// is warned of once, before the program's last word.
class CUpdateSession final : private CConsoleEvents {
public:
    CUpdateSession(CLoop& loop, CTamrinApp& app, CTerminalSurface& surface, CConsole& console,
                   const CPortSetup& ports, const SCliOptions& options, bool bCanAsk);
    ~CUpdateSession() override;

    void Start();

private:
    enum class EState { Searching, Asking, Pressed, Updating, AskingStop, Done };

    void OnStep() override;
    void OnLine(const std::string& strLine) override;
    void OnEndOfInput() override;
    void OnInterrupt() override;
    void OnAnswer(bool bYes);
    // The wait is over without a module to write: says why and ends.
    void GiveUp();
    void PressUpdate();
    // The update the press started has ended: the program ends with its outcome.
    void FinishUpdate();
    void Ask(const std::string& strQuestion, EState eState);
    // The update was stopped by the person: what that leaves, and where its log is.
    void SayStopped();
    // Once: that the logs cannot be written.
    void WarnOfLog(CRunLog& log);
    // Waits for the log's writing so far, then warns of a log that cannot be
    // written; after a failed update, names the update's log.
    void TellOfLog(bool bUpdateFailed);
    void Finish(EExit eExit);
    // The check pass has read what it could and ended.
    bool IsChecked();
    // The module's program area version was read through the current connection.
    bool HasDeviceVersion();
    bool IsReady();

    CLoop& m_loop;
    CTamrinApp& m_app;
    CTerminalSurface& m_surface;
    CConsole& m_console;
    const CPortSetup& m_ports;
    const SCliOptions m_options;
    const bool m_bCanAsk;
    EState m_eState = EState::Searching;
    // The module answered during the search, whatever happened after.
    bool m_bAnswered = false;
    std::chrono::steady_clock::time_point m_searchStart;
};
