#pragma once

#include "platform/loop.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QTimer;

// The loop on Qt's event loop: each posted command becomes one event for a
// dispatcher on the user-interface thread, timers are QTimers, pauses sleep
// the thread (the MIDI callback thread still queues what arrives), and a
// warning is a modal message box with the program's name as its title.
class CQtLoop final : public QObject, public CLoop {
public:
    CQtLoop();
    ~CQtLoop() override;

    void StartTimer(int nTimerId, int nMs) override;
    void StopTimer(int nTimerId) override;
    bool IsTimerRunning(int nTimerId) const override;
    void Pause(int nMs) override;
    std::chrono::milliseconds Now() const override;
    void Warn(const std::string& strText) override;
    void Quit(int nExitCode) override;

    // Where no window can be shown (the command line), warnings go elsewhere.
    void SetWarningSink(std::function<void(const std::string&)> onWarning) { m_onWarning = std::move(onWarning); }

protected:
    void OnPosted() override;
    void customEvent(QEvent* pEvent) override;

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    std::function<void(const std::string&)> m_onWarning;
};
