/*
 * Turns a Qt timer and two socket notifiers into calls of CConsoleEvents on the event loop. Start
 * must come first, since it stores the receiver that the callbacks use. Listening lasts for one
 * line: OnInput switches it off before it delivers, so each further answer needs a new
 * Listen(true).
 */
#include "frontends/cli/qt_console.h"

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kStepMs = 50;

// Ctrl+C reaches the loop through a pipe: the handler only writes a byte.
std::array<int, 2> s_aInterruptPipe{-1, -1};

void OnSigInt(int)
{
    // The signal may land between a failed call and the reading of its errno, which write could
    // overwrite.
    const int nSavedErrno = errno;
    const char c = 'i';
    (void)!::write(s_aInterruptPipe[1], &c, 1);
    errno = nSavedErrno;
}

}  // namespace

CQtConsole::CQtConsole() = default;

CQtConsole::~CQtConsole()
{
    Stop();
    if (m_pInterrupt) {
        // The default action returns before the pipe closes, so the handler cannot write to a
        // closed descriptor.
        std::signal(SIGINT, SIG_DFL);
        m_pInterrupt.reset();
        ::close(s_aInterruptPipe[0]);
        ::close(s_aInterruptPipe[1]);
        s_aInterruptPipe = {-1, -1};
    }
}

void CQtConsole::Start(CConsoleEvents& events)
{
    m_pEvents = &events;
    m_pStepTimer = std::make_unique<QTimer>();
    QObject::connect(m_pStepTimer.get(), &QTimer::timeout, this, [this] { m_pEvents->OnStep(); });
    m_pStepTimer->start(kStepMs);

    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the draining loop in
    // OnInterrupt ends once the pipe is empty. If no pipe can be made, SIGINT keeps the action it
    // had.
    if (::pipe2(s_aInterruptPipe.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        m_pInterrupt = std::make_unique<QSocketNotifier>(s_aInterruptPipe[0], QSocketNotifier::Read);
        QObject::connect(m_pInterrupt.get(), &QSocketNotifier::activated, this, [this] { OnInterrupt(); });
        struct sigaction action {};
        action.sa_handler = OnSigInt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
    }
}

void CQtConsole::Listen(bool bListen)
{
    if (bListen && !m_pInput) {
        m_pInput = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(m_pInput.get(), &QSocketNotifier::activated, this, [this] { OnInput(); });
    }
    // Drops what an earlier read left behind: after "y\nabc" the "abc" does not become part of the
    // next answer.
    if (bListen)
        m_strInput.clear();
    if (m_pInput)
        m_pInput->setEnabled(bListen);
}

void CQtConsole::Stop()
{
    if (m_pStepTimer)
        m_pStepTimer->stop();
    Listen(false);
}

void CQtConsole::OnInput()
{
    char acBuffer[256];
    const ssize_t nRead = ::read(STDIN_FILENO, acBuffer, sizeof acBuffer);
    // A read error counts as the end of input, and a line without its line end is not delivered.
    if (nRead <= 0) {
        Listen(false);
        m_pEvents->OnEndOfInput();
        return;
    }
    // A line may come in pieces: "ye" waits here until "s\n" completes it.
    m_strInput.append(acBuffer, static_cast<std::size_t>(nRead));
    const std::size_t nEnd = m_strInput.find('\n');
    if (nEnd == std::string::npos)
        return;
    const std::string strLine = m_strInput.substr(0, nEnd);
    // Switched off before the call, because OnLine may itself ask again and listen; afterwards
    // this would silence the new question.
    Listen(false);
    m_pEvents->OnLine(strLine);
}

void CQtConsole::OnInterrupt()
{
    char acDrain[16];
    // Several presses waiting in the pipe become one OnInterrupt.
    while (::read(s_aInterruptPipe[0], acDrain, sizeof acDrain) > 0) {
    }
    m_pEvents->OnInterrupt();
}
