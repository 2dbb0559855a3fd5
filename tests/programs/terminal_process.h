#pragma once

// Runs a program on a pseudo-terminal, as from a person's terminal window:
// standard input, output and error are the terminal, what is typed there is
// echoed and ^C interrupts the program.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

class CTerminalProcess {
public:
    CTerminalProcess(const std::string& strProgram, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env);
    CTerminalProcess(const CTerminalProcess&) = delete;
    CTerminalProcess& operator=(const CTerminalProcess&) = delete;
    // A program still running is killed.
    ~CTerminalProcess();

    bool Started() const { return m_pid > 0; }
    // Types at the terminal's keyboard.
    void Type(std::string_view strKeys);
    // Reads what the terminal shows until done holds for all of it; false
    // when it did not within the time.
    bool WaitForOutput(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout);
    // Reads what the terminal shows for this long.
    void ReadFor(std::chrono::milliseconds duration);
    // Reads to the end and returns the exit status; -1 when the program did
    // not end by itself in time (it is killed).
    int Wait(std::chrono::milliseconds timeout);
    // Everything the terminal showed so far, as its bytes arrived.
    const std::string& Output() const { return m_strOut; }

private:
    // Reads what arrives within the time; false once the terminal is closed.
    bool ReadSome(std::chrono::milliseconds timeout);

    int m_nMaster = -1;
    pid_t m_pid = -1;
    bool m_bClosed = false;
    std::string m_strOut;
};
