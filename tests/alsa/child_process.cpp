/*
 * Runs a program as a child process and collects what it prints. The constructor spawns it with
 * two pipes, and a gatherer thread reads both into strings guarded by m_mutex, so the child does
 * not stall on a full pipe while the test does something else. Wait reaps the child and joins the
 * thread, after which Out and Err are complete; RunProgram does all this in one call.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

std::vector<std::string> Environment(const std::map<std::string, std::string>& extra)
{
    // Going through a map lets an extra variable replace the inherited one of the same name, so no
    // name is passed twice.
    std::map<std::string, std::string> env;
    for (char** ppEntry = environ; *ppEntry; ++ppEntry) {
        const std::string strEntry = *ppEntry;
        if (const auto nEq = strEntry.find('='); nEq != std::string::npos)
            env[strEntry.substr(0, nEq)] = strEntry.substr(nEq + 1);
    }
    for (const auto& [strName, strValue] : extra)
        env[strName] = strValue;
    std::vector<std::string> astrEntries;
    for (const auto& [strName, strValue] : env)
        astrEntries.push_back(strName + "=" + strValue);
    return astrEntries;
}

// The pointers refer into astr, which must outlive them and stay unchanged. The closing null is
// the end mark that posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& astr)
{
    std::vector<char*> apsz;
    for (std::string& str : astr)
        apsz.push_back(str.data());
    apsz.push_back(nullptr);
    return apsz;
}

}  // namespace

CChildProcess::CChildProcess(const std::string& strProgram, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env)
{
    int anOut[2];
    int anErr[2];
    // Close-on-exec keeps the original pipe ends out of this child and others started meanwhile;
    // the copies dup2 makes on standard output and error stay open.
    if (pipe2(anOut, O_CLOEXEC) != 0)
        return;
    if (pipe2(anErr, O_CLOEXEC) != 0) {
        close(anOut[0]);
        close(anOut[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, anOut[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, anErr[1], STDERR_FILENO);
    std::vector<std::string> astrArgs{strProgram};
    astrArgs.insert(astrArgs.end(), args.begin(), args.end());
    std::vector<std::string> astrEnv = Environment(env);
    const std::vector<char*> apszArgs = Pointers(astrArgs);
    const std::vector<char*> apszEnv = Pointers(astrEnv);
    if (posix_spawn(&m_nPid, strProgram.c_str(), &actions, nullptr, apszArgs.data(), apszEnv.data()) != 0)
        m_nPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the gatherer would not see the end of the output
    // when the child exits.
    close(anOut[1]);
    close(anErr[1]);
    if (m_nPid <= 0) {
        close(anOut[0]);
        close(anErr[0]);
        return;
    }
    m_gatherer = std::thread([this, nOut = anOut[0], nErr = anErr[0]] { Gather(nOut, nErr); });
}

CChildProcess::~CChildProcess()
{
    // Killing comes before joining: the gatherer runs until both pipes are closed, so joining
    // first could wait for as long as the child lives.
    if (m_nPid > 0 && !m_bReaped) {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, nullptr, 0);
    }
    if (m_gatherer.joinable())
        m_gatherer.join();
}

bool CChildProcess::WaitForOutput(const std::string& strText, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Also wakes when the output has ended, so a child that dies early does not use up the
    // timeout. The text is then looked for again to tell the two cases apart. Only standard output
    // is searched.
    return m_changed.wait_for(lock, timeout, [&] { return m_strOut.find(strText) != std::string::npos || m_bOutputEnded; }) &&
           m_strOut.find(strText) != std::string::npos;
}

void CChildProcess::Signal(int nSignal) const
{
    // Once the child is reaped, the system may give its number to another process, which must not
    // receive the signal.
    if (m_nPid > 0 && !m_bReaped)
        kill(m_nPid, nSignal);
}

std::optional<int> CChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (m_nPid <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_bReaped) {
        int nStatus = 0;
        // Asked before the deadline is checked, so even a timeout of 0 picks up a child that has
        // already exited.
        const pid_t nDone = waitpid(m_nPid, &nStatus, WNOHANG);
        if (nDone == m_nPid) {
            m_bReaped = true;
            // Only a normal exit sets the status. A child ended by a signal, or killed at the
            // deadline below, leaves m_nExitStatus as it was.
            if (WIFEXITED(nStatus))
                m_nExitStatus = WEXITSTATUS(nStatus);
            break;
        }
        if (nDone < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
            m_bReaped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_gatherer.joinable())
        m_gatherer.join();
    return m_nExitStatus;
}

std::string CChildProcess::Out() const
{
    std::lock_guard lock(m_mutex);
    return m_strOut;
}

std::string CChildProcess::Err() const
{
    std::lock_guard lock(m_mutex);
    return m_strErr;
}

void CChildProcess::Gather(int nOutFd, int nErrFd)
{
    pollfd aFds[] = {{nOutFd, POLLIN, 0}, {nErrFd, POLLIN, 0}};
    int nOpen = 2;
    while (nOpen > 0) {
        if (poll(aFds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (pollfd& fd : aFds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char acBuffer[4096];
            const ssize_t nRead = read(fd.fd, acBuffer, sizeof acBuffer);
            if (nRead <= 0) {
                close(fd.fd);
                // poll skips negative descriptors, so the other stream can go on alone until nOpen
                // reaches 0.
                fd.fd = -1;
                --nOpen;
                continue;
            }
            std::lock_guard lock(m_mutex);
            (fd.fd == nOutFd ? m_strOut : m_strErr).append(acBuffer, static_cast<std::size_t>(nRead));
            m_changed.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    // Set under the lock, so that a waiter in WaitForOutput cannot miss the change between its
    // test and its sleep.
    m_bOutputEnded = true;
    m_changed.notify_all();
}

SProgramRun RunProgram(const std::string& strProgram, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, std::chrono::milliseconds timeout)
{
    CChildProcess child(strProgram, args, env);
    SProgramRun run;
    // Has to come before Out and Err, because it joins the gatherer and so makes sure the last
    // output is in.
    run.nExitStatus = child.Wait(timeout);
    run.strOut = child.Out();
    run.strErr = child.Err();
    return run;
}
