// zvk-update and zvk-updater as a person runs them: separate processes,
// standard input not a terminal, the built-in emulated module for --demo.

#include "process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A link fast enough that a whole demo update is a matter of seconds.
const std::vector<std::string> kFastDemo{"--demo", "--latency", "0", "--byte-rate", "50000000", "--write-time", "0"};

std::vector<std::string> FastDemo(std::vector<std::string> extra = {})
{
    std::vector<std::string> args = kFastDemo;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A runtime directory of the test's own, so no real lock is touched.
class CRuntimeDir {
public:
    CRuntimeDir()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "zvk-run-XXXXXX").string();
        m_strPath = ::mkdtemp(strTemplate.data());
    }
    ~CRuntimeDir() { std::filesystem::remove_all(m_strPath); }
    std::map<std::string, std::string> Env() const
    {
        return {{"XDG_RUNTIME_DIR", m_strPath}, {"QT_QPA_PLATFORM", "offscreen"}};
    }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

bool Contains(const std::string& strText, const std::string& strPart)
{
    return strText.find(strPart) != std::string::npos;
}

}  // namespace

TEST(ZvkUpdate, TheDemoWritesTheWholeUpdateAndEndsWithCompleted)
{
    CRuntimeDir runtime;
    const SProcessResult result = RunProcess(ZVK_UPDATE, FastDemo(), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    EXPECT_TRUE(Contains(result.strOut, "Ver 1.20 --> 1.30\n")) << result.strOut;
    EXPECT_TRUE(Contains(result.strOut, "Updating ...\n"));
    EXPECT_TRUE(Contains(result.strOut, "Progress: 100 %"));
    EXPECT_TRUE(result.strOut.ends_with("Completed.\n")) << result.strOut;
    EXPECT_EQ(result.strErr, "");
}

TEST(ZvkUpdate, AFailingDemoEndsWithTheFailureLineAndStatus1)
{
    CRuntimeDir runtime;
    const SProcessResult result =
        RunProcess(ZVK_UPDATE, FastDemo({"--fault", "fail:write-block:3:Write Error"}), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 1);
    EXPECT_EQ(result.strErr, "Update failed: Write Error\n");
    EXPECT_FALSE(Contains(result.strOut, "Completed."));
}

TEST(ZvkUpdate, CheckOnlyPrintsTheVersionLine)
{
    CRuntimeDir runtime;
    const SProcessResult result = RunProcess(ZVK_UPDATE, FastDemo({"--check"}), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    EXPECT_TRUE(Contains(result.strOut, "Ver 1.20 --> 1.30\n")) << result.strOut;
    EXPECT_FALSE(Contains(result.strOut, "Updating"));
}

TEST(ZvkUpdate, ListShowsThePortsAndThePairsOfOneName)
{
    CRuntimeDir runtime;
    const SProcessResult result = RunProcess(ZVK_UPDATE, {"--demo", "--list"}, {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 0);
    EXPECT_TRUE(Contains(result.strOut, "MIDI inputs:\n  0: ZVK700 MIDI 1\n")) << result.strOut;
    EXPECT_TRUE(Contains(result.strOut, "  ZVK700 MIDI 1 (input 0, output 0)\n")) << result.strOut;
}

TEST(ZvkUpdate, WithoutAModuleItGivesUpAfterItsWaitWithStatus3)
{
    CRuntimeDir runtime;
    const SProcessResult result = RunProcess(ZVK_UPDATE, {"--check", "--wait", "2"}, {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 3);
    EXPECT_TRUE(Contains(result.strErr, "ZVK700 not found.")) << result.strErr;
}

TEST(ZvkUpdate, BadUsageEndsWithStatus2AndWritesNothing)
{
    struct SCase {
        std::vector<std::string> args;
        const char* szSays;
    };
    const SCase cases[] = {
        {{"--bogus"}, "unknown option"},
        {{"--wait", "soon"}, "--wait needs"},
        {{"--check", "--list"}, "cannot be combined"},
        {{"--demo", "--fault", "explode"}, "bad fault"},
        {{"--fault", "no-reply:download:1"}, "need --demo"},
        {{"--byte-rate", "0", "--demo"}, "not a valid number"},
        // Nobody to ask: standard input is no terminal here.
        {{}, "not a terminal"},
    };
    CRuntimeDir runtime;
    for (const SCase& c : cases) {
        const SProcessResult result = RunProcess(ZVK_UPDATE, c.args, {.env = runtime.Env()});
        EXPECT_EQ(result.nExitCode, 2) << c.szSays;
        EXPECT_TRUE(Contains(result.strErr, c.szSays)) << result.strErr;
    }
}

TEST(ZvkUpdate, CtrlCDuringAnUpdateStopsItAndSaysTheModuleCanBeUpdatedAgain)
{
    CRuntimeDir runtime;
    bool bSent = false;
    const SProcessResult result =
        RunProcess(ZVK_UPDATE, {"--demo"},
                   {.env = runtime.Env(), .onOutput = [&](const std::string& strOut, int nPid) {
                        if (!bSent && Contains(strOut, "Updating ...")) {
                            ::kill(nPid, SIGINT);
                            bSent = true;
                        }
                    }});
    ASSERT_TRUE(bSent);
    EXPECT_EQ(result.nExitCode, 1);
    EXPECT_TRUE(Contains(result.strErr, "stays in update mode")) << result.strErr;
    EXPECT_FALSE(Contains(result.strOut, "Completed."));
}

TEST(ZvkUpdater, ASecondStartEndsAtOnceWithoutAWindow)
{
    CRuntimeDir runtime;
    std::vector<std::string> envStrings;
    for (char** pp = environ; *pp; ++pp)
        envStrings.emplace_back(*pp);
    for (const auto& [strName, strValue] : runtime.Env())
        envStrings.push_back(strName + "=" + strValue);
    std::vector<char*> envp;
    for (std::string& str : envStrings)
        envp.push_back(str.data());
    envp.push_back(nullptr);
    std::string strProgram = ZVK_UPDATER;
    char* argv[] = {strProgram.data(), nullptr};
    pid_t first = -1;
    ASSERT_EQ(posix_spawn(&first, strProgram.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The first instance holds the lock once its window is up.
    const std::string strLock = runtime.Path() + "/hBroxHandle";
    bool bHeld = false;
    for (int i = 0; i < 200 && !bHeld; ++i) {
        std::this_thread::sleep_for(50ms);
        const int fd = ::open(strLock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            bHeld = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
        }
    }
    ASSERT_TRUE(bHeld);

    const SProcessResult second = RunProcess(ZVK_UPDATER, {}, {.env = runtime.Env(), .timeout = 20s});
    EXPECT_EQ(second.nExitCode, 0);
    EXPECT_EQ(second.strOut, "");

    ::kill(first, SIGTERM);
    int nStatus = 0;
    ::waitpid(first, &nStatus, 0);
}
