/*
 * Starts a child with pipes in place of its three standard streams, writes the given input, and
 * gathers both outputs until each reaches its end; then it reaps the child and reports its exit
 * code and running time. The argument and environment arrays for posix_spawn borrow their text
 * from string vectors, which must therefore outlive the spawn call. A child that runs past its
 * timeout is killed, and the reading goes on until its pipes are closed.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra)
{
    // A map keeps one entry for each name, so a value from extra replaces the inherited one
    // instead of standing beside it.
    std::map<std::string, std::string> env;
    for (char** pp = environ; *pp; ++pp) {
        const std::string strEntry = *pp;
        // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
        const auto nEq = strEntry.find('=');
        if (nEq != std::string::npos)
            env[strEntry.substr(0, nEq)] = strEntry.substr(nEq + 1);
    }
    for (const auto& [strName, strValue] : extra)
        env[strName] = strValue;
    std::vector<std::string> entries;
    for (const auto& [strName, strValue] : env)
        entries.push_back(strName + "=" + strValue);
    return entries;
}

std::vector<char*> CStringPointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& str : strings)
        pointers.push_back(str.data());
    pointers.push_back(nullptr);
    return pointers;
}

SProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& args,
                          const SProcessOptions& options)
{
    int aIn[2], aOut[2], aErr[2];
    // Close-on-exec keeps the pipes' own descriptors out of the child, while the copies made by
    // dup2 stay open. Otherwise the child would hold the write end of its own input and never see
    // it end.
    if (::pipe2(aIn, O_CLOEXEC) != 0 || ::pipe2(aOut, O_CLOEXEC) != 0 || ::pipe2(aErr, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, aIn[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, aOut[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, aErr[1], STDERR_FILENO);

    std::vector<std::string> argStrings{strProgram};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = EnvironmentWith(options.env);
    auto argv = CStringPointers(argStrings);
    auto envp = CStringPointers(envStrings);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int nSpawn = posix_spawn(&pid, strProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(aIn[0]);
    ::close(aOut[1]);
    ::close(aErr[1]);
    SProcessResult result;
    if (nSpawn != 0) {
        ::close(aIn[1]);
        ::close(aOut[0]);
        ::close(aErr[0]);
        return result;
    }
    (void)!::write(aIn[1], options.strInput.data(), options.strInput.size());
    ::close(aIn[1]);

    bool bOutOpen = true, bErrOpen = true, bKilled = false;
    while (bOutOpen || bErrOpen) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Looked at on each pass; the 100 ms limit on poll brings it round even when the child is
        // silent.
        if (elapsed > options.timeout && !bKilled) {
            ::kill(pid, SIGKILL);
            bKilled = true;
        }
        pollfd fds[2] = {{aOut[0], POLLIN, 0}, {aErr[0], POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        char acBuffer[4096];
        for (int i = 0; i < 2; ++i) {
            bool& bOpen = i == 0 ? bOutOpen : bErrOpen;
            if (!bOpen || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::read(fds[i].fd, acBuffer, sizeof acBuffer);
            if (n <= 0) {
                bOpen = false;
                continue;
            }
            (i == 0 ? result.strOut : result.strErr).append(acBuffer, static_cast<std::size_t>(n));
            // Gets all the output so far, not just the new piece, so a text split between two
            // reads is still found.
            if (i == 0 && options.onOutput)
                options.onOutput(result.strOut, pid);
        }
    }
    ::close(aOut[0]);
    ::close(aErr[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    result.nExitCode = !bKilled && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return result;
}
