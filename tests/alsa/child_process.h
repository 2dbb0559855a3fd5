#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// A program run as a child process beside the test, its standard output and
// error gathered on a thread while it runs. Standard input is empty.
class CChildProcess {
public:
    // Starts the program with the test's environment plus (or overridden by) env.
    CChildProcess(const std::string& strProgram, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {});
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    // Kills the child if it still runs.
    ~CChildProcess();

    bool IsStarted() const { return m_nPid > 0; }
    // True once the standard output holds the text; false when the time ran
    // out or the output ended first.
    bool WaitForOutput(const std::string& strText, std::chrono::milliseconds timeout);
    void Signal(int nSignal) const;
    // The exit status; nothing when it did not end in time (it is killed then)
    // or ended by a signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

    std::string Out() const;
    std::string Err() const;

private:
    void Gather(int nOutFd, int nErrFd);

    pid_t m_nPid = -1;
    std::optional<int> m_nExitStatus;
    bool m_bReaped = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_strOut;
    std::string m_strErr;
    bool m_bOutputEnded = false;
    std::thread m_gatherer;
};

// The result of a program run to its end.
struct SProgramRun {
    std::optional<int> nExitStatus;
    std::string strOut;
    std::string strErr;
};

// Runs the program to its end, killing it after the time limit.
SProgramRun RunProgram(const std::string& strProgram, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, std::chrono::milliseconds timeout);
