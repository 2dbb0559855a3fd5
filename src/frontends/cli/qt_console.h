#pragma once

#include "frontends/cli/console.h"

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

// The console on Qt's event loop: a timer for the steps, standard input read
// when it has data, and Ctrl+C brought to the loop through a pipe, since a
// signal handler may do no more than write a byte.
class CQtConsole final : public QObject, public CConsole {
public:
    CQtConsole();
    ~CQtConsole() override;

    void Start(CConsoleEvents& events) override;
    void Listen(bool bListen) override;
    void Stop() override;

private:
    void OnInput();
    void OnInterrupt();

    CConsoleEvents* m_pEvents = nullptr;
    std::unique_ptr<QTimer> m_pStepTimer;
    std::unique_ptr<QSocketNotifier> m_pInput;
    std::unique_ptr<QSocketNotifier> m_pInterrupt;
    std::string m_strInput;
};
