/*
 * Forks a child on a pseudo-terminal, replaces it with the requested program and collects
 * everything the terminal shows in one growing string. ReadSome is the only reader: WaitForOutput
 * calls it in a loop until a condition holds, and ReadFor and Wait are built on that loop. The
 * closed flag, once set, ends every later read. Wait reaps the child and clears the pid, which
 * tells the destructor that nothing is left to kill.
 */
#include "terminal_process.h"

#include "process.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

CTerminalProcess::CTerminalProcess(const std::string& strProgram, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env)
{
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> argStrings{strProgram};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = EnvironmentWith(env);
    const std::vector<char*> argv = CStringPointers(argStrings);
    const std::vector<char*> envp = CStringPointers(envStrings);
    // Wide enough for the bar on one line.
    winsize size{.ws_row = 24, .ws_col = 100, .ws_xpixel = 0, .ws_ypixel = 0};
    // On failure forkpty returns -1, so Started() is false and Wait returns -1 at once.
    m_pid = ::forkpty(&m_nMaster, nullptr, nullptr, &size);
    if (m_pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

CTerminalProcess::~CTerminalProcess()
{
    // The check matters: kill with a pid of -1 would signal every process this user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_nMaster >= 0)
        ::close(m_nMaster);
}

void CTerminalProcess::Type(std::string_view strKeys)
{
    (void)!::write(m_nMaster, strKeys.data(), strKeys.size());
}

bool CTerminalProcess::ReadSome(std::chrono::milliseconds timeout)
{
    if (m_bClosed)
        return false;
    pollfd fd{m_nMaster, POLLIN, 0};
    const int nReady = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    // An interrupted poll counts as still open, so the caller's loop tries again with the time
    // left.
    if (nReady < 0)
        return errno == EINTR;
    if (nReady == 0)
        return true;
    char acBuffer[4096];
    const ssize_t n = ::read(m_nMaster, acBuffer, sizeof acBuffer);
    // Once the program has ended and closed the terminal, reading fails with EIO.
    if (n <= 0) {
        m_bClosed = true;
        return false;
    }
    m_strOut.append(acBuffer, static_cast<std::size_t>(n));
    return true;
}

bool CTerminalProcess::WaitForOutput(const std::function<bool(const std::string&)>& done,
                                     std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done(m_strOut)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // With 250 ms left a poll waits 100 ms at most. The condition is asked once more at the
        // end, as the last read may have fulfilled it or closed the terminal.
        if (left <= std::chrono::milliseconds(0) || !ReadSome(std::min(left, std::chrono::milliseconds(100))))
            return done(m_strOut);
    }
    return true;
}

void CTerminalProcess::ReadFor(std::chrono::milliseconds duration)
{
    WaitForOutput([](const std::string&) { return false; }, duration);
}

int CTerminalProcess::Wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return -1;
    // Output is drained while waiting, since a program blocked on a full terminal would never end.
    WaitForOutput([this](const std::string&) { return m_bClosed; }, timeout);
    if (!m_bClosed)
        ::kill(m_pid, SIGKILL);
    int nStatus = 0;
    ::waitpid(m_pid, &nStatus, 0);
    // The pid is reaped and may be reused, so the destructor must not signal it.
    m_pid = -1;
    return m_bClosed && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}
