#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The names of the run logs in the state folder and how many are kept.
// A name starts with the run's start (UTC, to the millisecond) and a number
// counting the program's runs, so names sort as the runs began, and ends in
// the run's kind.

inline constexpr std::size_t kKeptRunLogs = 20;

std::string RunLogFileName(std::chrono::system_clock::time_point start, unsigned nRun, bool bInstallation);

// Of these file names, the run logs to remove so that nKeep remain: the
// oldest first, never the newest installation's (the check pass after every
// update would otherwise soon push it out). Other names are left alone.
std::vector<std::string> RunLogsToRemove(std::vector<std::string> names, std::size_t nKeep);

// The run logs of one folder: listed once, then kept track of as logs are
// added, so that adding one costs no listing of the folder.
class CRunLogFolder {
public:
    explicit CRunLogFolder(std::filesystem::path folder);

    const std::filesystem::path& Path() const { return m_folder; }
    // A log of this name was made: the folder's oldest beyond nKeep are
    // removed; what cannot be removed stays.
    void Added(const std::string& strName, std::size_t nKeep);

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_names;
};
