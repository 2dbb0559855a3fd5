#pragma once

// Runs a program as a child process with its own environment, feeding its
// standard input and gathering its output, as a person's shell would.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct SProcessResult {
    int nExitCode = -1;   // -1 when it did not end by itself in time (it was killed)
    std::string strOut;
    std::string strErr;
    std::chrono::milliseconds elapsed{0};
};

struct SProcessOptions {
    std::map<std::string, std::string> env{};   // added to (or replacing in) the test's environment
    std::string strInput{};                      // written to standard input, which is then closed
    std::chrono::milliseconds timeout{std::chrono::minutes(2)};
    // Called with the output so far; may send the child a signal through the pid.
    std::function<void(const std::string& strOut, int nPid)> onOutput{};
};

SProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& args,
                          const SProcessOptions& options = {});

// The test's environment as NAME=value entries, with these added or replaced.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra);
// The strings as an argv or envp array, ending in a null pointer; valid while the strings are.
std::vector<char*> CStringPointers(std::vector<std::string>& strings);
