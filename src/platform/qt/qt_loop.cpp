/*
 * Runs the loop's commands and timers on Qt's event loop. OnPosted may be called from another
 * thread; customEvent then takes one command from the queue on this object's thread and dispatches
 * it. The event carries no command, so the queue alone sets their order. Timers are made at their
 * first start and kept in m_timers for reuse.
 */
#include "platform/qt/qt_loop.h"

#include "resources/version.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <thread>

namespace {

// One event per posted command; the command itself waits in the loop's queue.
const QEvent::Type kCommandEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

CQtLoop::CQtLoop() = default;

CQtLoop::~CQtLoop() = default;

void CQtLoop::OnPosted()
{
    // Thread-safe: Qt queues the event for this object's thread.
    QCoreApplication::postEvent(this, new QEvent(kCommandEvent));
}

void CQtLoop::customEvent(QEvent* pEvent)
{
    if (pEvent->type() != kCommandEvent)
        return;
    // An event that finds the queue empty does nothing.
    if (const auto command = TakeCommand())
        Dispatch(*command);
}

void CQtLoop::StartTimer(int nTimerId, int nMs)
{
    auto& pTimer = m_timers[nTimerId];
    if (!pTimer) {
        // Connected only when made: connecting again at each start would deliver every tick
        // several times.
        pTimer = std::make_unique<QTimer>();
        pTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(pTimer.get(), &QTimer::timeout, this, [this, nTimerId] { DeliverTimer(nTimerId); });
    }
    // Starting a running timer begins its interval anew: started with 100 ms and again 60 ms
    // later, it first fires at 160.
    pTimer->start(nMs);
}

void CQtLoop::StopTimer(int nTimerId)
{
    if (const auto it = m_timers.find(nTimerId); it != m_timers.end())
        it->second->stop();
}

bool CQtLoop::IsTimerRunning(int nTimerId) const
{
    const auto it = m_timers.find(nTimerId);
    // A stopped timer stays in the map, so being found is not enough.
    return it != m_timers.end() && it->second->isActive();
}

void CQtLoop::Pause(int nMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
}

std::chrono::milliseconds CQtLoop::Now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
}

void CQtLoop::Warn(const std::string& strText)
{
    if (m_onWarning) {
        m_onWarning(strText);
        return;
    }
    QMessageBox::warning(nullptr, QString::fromUtf8(kFileDescription.data(), kFileDescription.size()),
                         QString::fromLocal8Bit(strText.c_str()));
}

void CQtLoop::Quit(int nExitCode)
{
    CLoop::Quit(nExitCode);
    QCoreApplication::exit(nExitCode);
}
