#include "app/log_rotation.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace std::chrono_literals;

const auto kStart = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 11h + 40min + 31s + 123ms;

// Runs in the order they began; every tenth an installation.
std::vector<std::string> Runs(unsigned nCount, unsigned nInstallEvery = 10)
{
    std::vector<std::string> names;
    for (unsigned n = 1; n <= nCount; ++n)
        names.push_back(RunLogFileName(kStart + n * 1s, n, n % nInstallEvery == 0));
    return names;
}

}  // namespace

TEST(LogRotation, NamesSortAsTheRunsBeganAndSayTheirKind)
{
    EXPECT_EQ(RunLogFileName(kStart, 7, true), "20261216-114031-123-0007-install.log");
    EXPECT_EQ(RunLogFileName(kStart, 8, false), "20261216-114031-123-0008-check.log");
    // Two runs in one millisecond keep their order by their number.
    EXPECT_LT(RunLogFileName(kStart, 9, true), RunLogFileName(kStart, 10, false));
    EXPECT_LT(RunLogFileName(kStart + 999ms, 1, false), RunLogFileName(kStart + 1s, 1, false));
}

TEST(LogRotation, TheOldestGoButNeverTheNewestInstallation)
{
    struct SCase {
        const char* szName;
        std::vector<std::string> names;
        std::size_t nRemoved;
        std::string strKept;  // a name that must stay
    };
    const auto installFirst = [] {
        auto names = Runs(30, 1000);
        names[0] = RunLogFileName(kStart + 1s, 1, true);
        return names;
    }();
    const SCase cases[] = {
        {"fewer than kept", Runs(20), 0, Runs(20)[0]},
        {"one over", Runs(21), 1, Runs(21)[1]},
        // The installation is the oldest of all, then 29 check passes.
        {"installation oldest", installFirst, 10, installFirst[0]},
        // Older installations go like any run; the newest stays.
        {"several installations", Runs(45), 25, Runs(45)[39]},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const auto removed = RunLogsToRemove(c.names, kKeptRunLogs);
        EXPECT_EQ(removed.size(), c.nRemoved);
        EXPECT_EQ(std::count(removed.begin(), removed.end(), c.strKept), 0);
        // What goes is always older than what stays, the kept installation aside.
        for (const std::string& strName : removed)
            EXPECT_LT(strName, c.names.back());
    }
    const auto removed = RunLogsToRemove(installFirst, kKeptRunLogs);
    EXPECT_EQ(removed.front(), installFirst[1]);
    EXPECT_EQ(removed.back(), installFirst[10]);
}

TEST(LogRotation, AddingLogsToAFolderKeepsTwentyAndLeavesOtherFilesAlone)
{
    CTempDirectory folder;
    const auto names = Runs(27, 5);
    for (std::size_t n = 0; n + 2 < names.size(); ++n)
        std::ofstream(folder.Path() / names[n]) << names[n];
    std::ofstream(folder.Path() / "notes.txt") << "the person's own";
    std::ofstream(folder.Path() / "old.log") << "not a run log";
    const auto left = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto expected = [&](std::size_t nRuns) {
        std::vector<std::string> kept(names.begin() + static_cast<std::ptrdiff_t>(nRuns - 20),
                                      names.begin() + static_cast<std::ptrdiff_t>(nRuns));
        kept.push_back("notes.txt");
        kept.push_back("old.log");
        std::sort(kept.begin(), kept.end());
        return kept;
    };

    // The folder as the program finds it at its first run, then the logs of two runs.
    CRunLogFolder logs(folder.Path());
    for (const std::size_t nRuns : {names.size() - 1, names.size()}) {
        std::ofstream(folder.Path() / names[nRuns - 1]) << names[nRuns - 1];
        logs.Added(names[nRuns - 1], kKeptRunLogs);
        EXPECT_EQ(left(), expected(nRuns));
    }
}
