#pragma once

#include "ui/cli/cli_options.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <string>

class CLoop;
class CPortSetup;
class CTamrinApp;
class CTerminalSurface;
class QSocketNotifier;
class QTimer;

// What zvk-update does with a running application: waits for the module to
// be found and checked, asks before writing, presses Update, and ends the
// program with the status of what happened. Standard input is read without
// blocking the loop, and Ctrl+C during an update asks before it stops.
class CUpdateSession final : public QObject {
public:
    CUpdateSession(CLoop& loop, CTamrinApp& app, CTerminalSurface& surface, const CPortSetup& ports,
                   const SCliOptions& options, bool bCanAsk);
    ~CUpdateSession() override;

    void Start();

private:
    enum class EState { Searching, Asking, Pressed, Updating, AskingStop, Done };

    void OnStep();
    void OnInput();
    void OnInterrupt();
    void OnAnswer(bool bYes);
    // The wait is over without a module to write: says why and ends.
    void GiveUp();
    void PressUpdate();
    void Ask(const std::string& strQuestion, EState eState);
    void Finish(EExit eExit);
    // The check pass has read what it could and ended.
    bool IsChecked();
    bool IsReady();

    CLoop& m_loop;
    CTamrinApp& m_app;
    CTerminalSurface& m_surface;
    const CPortSetup& m_ports;
    const SCliOptions m_options;
    const bool m_bCanAsk;
    EState m_eState = EState::Searching;
    // The module answered during the search, whatever happened after.
    bool m_bAnswered = false;
    std::chrono::steady_clock::time_point m_searchStart;
    std::unique_ptr<QTimer> m_pStepTimer;
    std::unique_ptr<QSocketNotifier> m_pInput;
    std::unique_ptr<QSocketNotifier> m_pInterrupt;
    std::string m_strInput;
};
