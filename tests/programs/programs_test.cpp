// zvk-update and zvk-updater as a person runs them: separate processes,
// standard input not a terminal (or a pseudo-terminal where that matters),
// the built-in emulated module for --demo.

#include "process.h"
#include "terminal_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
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
    // Works on a copy, so the shared list stays as it is for the other tests; the extra options
    // come last.
    std::vector<std::string> args = kFastDemo;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A runtime directory of the test's own, so no real lock is touched; the
// state folder of the logs is inside it, so no real log is written.
class CRuntimeDir {
public:
    CRuntimeDir()
    {
        // mkdtemp writes the name it has chosen over the six X characters, so it needs a string of
        // its own that it may change.
        std::string strTemplate = (std::filesystem::temp_directory_path() / "zvk-run-XXXXXX").string();
        m_strPath = ::mkdtemp(strTemplate.data());
    }
    ~CRuntimeDir() { std::filesystem::remove_all(m_strPath); }
    std::map<std::string, std::string> Env() const
    {
        // The offscreen platform lets the window program run without a display. RunProcess lays
        // these entries over the inherited environment, so the person's own directories are
        // replaced for the child.
        return {{"XDG_RUNTIME_DIR", m_strPath}, {"XDG_STATE_HOME", StateHome()}, {"QT_QPA_PLATFORM", "offscreen"}};
    }
    std::string StateHome() const { return m_strPath + "/state"; }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

bool Contains(const std::string& strText, const std::string& strPart)
{
    return strText.find(strPart) != std::string::npos;
}

// What came after the last occurrence of strPart; everything when it is not there.
std::string After(const std::string& strText, const std::string& strPart)
{
    // The last occurrence counts, so for a question asked twice this gives what followed the
    // second one.
    const std::size_t nAt = strText.rfind(strPart);
    return nAt == std::string::npos ? strText : strText.substr(nAt + strPart.size());
}

std::size_t CountOf(const std::string& strText, const std::string& strPart)
{
    std::size_t nCount = 0;
    // Moves on by one character after each find, so overlapping occurrences count separately: "aa"
    // is found twice in "aaa".
    for (std::size_t nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1))
        ++nCount;
    return nCount;
}

// Holds the single-instance lock in the runtime directory, as a running updater does.
class CHeldLock {
public:
    // LOCK_NB makes a lock already held elsewhere show as Held() being false instead of blocking
    // the test. O_CLOEXEC keeps the descriptor out of the programs started meanwhile; a child that
    // inherited it would share the lock and could keep it after this object is gone.
    explicit CHeldLock(const std::string& strDirectory)
        : m_fd(::open((strDirectory + "/hBroxHandle").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
          m_bHeld(m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
    {
    }
    ~CHeldLock()
    {
        // Closing the descriptor gives up the lock, as no other descriptor shares it.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Held() const { return m_bHeld; }

private:
    // Must stay declared before m_bHeld: members are initialised in this order, and the lock is
    // taken on this descriptor.
    const int m_fd;
    const bool m_bHeld;
};

}  // namespace

TEST(ZvkUpdate, TheDemoWritesTheWholeUpdateAndEndsWithCompleted)
{
    CRuntimeDir runtime;
    // The environment is the test's own runtime directory, so the single-instance lock of a real
    // updater cannot interfere.
    const SProcessResult result = RunProcess(ZVK_UPDATE, FastDemo(), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    EXPECT_TRUE(Contains(result.strOut, "Ver 1.20 --> 1.30\n")) << result.strOut;
    EXPECT_TRUE(Contains(result.strOut, "Updating ...\n"));
    EXPECT_TRUE(Contains(result.strOut, "Progress: 100 %"));
    EXPECT_TRUE(result.strOut.ends_with("Completed.\n")) << result.strOut;
    EXPECT_EQ(result.strErr, "");
    // A demo is logged only where the person asks.
    EXPECT_FALSE(std::filesystem::exists(runtime.StateHome()));
}

TEST(ZvkUpdate, LogWritesThisRunsCheckPassAndInstallationIntoTheFileItReplaces)
{
    CRuntimeDir runtime;
    const std::string strLog = runtime.Path() + "/update.log";
    // Puts a known text in the file first; the word "earlier" must be gone afterwards, which shows
    // that the log is replaced and not appended to.
    std::ofstream(strLog) << "a log of an earlier program run\n";
    const SProcessResult result = RunProcess(ZVK_UPDATE, FastDemo({"--log", strLog}), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    EXPECT_EQ(result.strErr, "");
    std::ostringstream text;
    text << std::ifstream(strLog).rdbuf();
    const std::string strText = text.str();
    EXPECT_FALSE(Contains(strText, "earlier")) << strText;
    // The positions are kept, so the order can be checked as well as the presence: the check pass
    // has to come before the installation.
    const std::size_t nCheck = strText.find(": check pass\n");
    const std::size_t nInstall = strText.find(": installation\n");
    ASSERT_NE(nCheck, std::string::npos) << strText;
    ASSERT_NE(nInstall, std::string::npos) << strText;
    EXPECT_LT(nCheck, nInstall);
    // One for the check pass and one for the installation, so neither of them may end without its
    // closing line.
    EXPECT_EQ(CountOf(strText, "Run completed\n"), 2u) << strText;
    EXPECT_TRUE(Contains(strText, "  Write Block  -> ok  ")) << strText;
    EXPECT_FALSE(std::filesystem::exists(runtime.StateHome()));
}

TEST(ZvkUpdate, AFailedUpdateNamesItsLogOnStandardError)
{
    CRuntimeDir runtime;
    const std::string strLog = runtime.Path() + "/update.log";
    // The text after the fault's last colon is the error the module reports. It must come through
    // unchanged to standard error, to the log's entry for the command and to the line that says
    // the run halted.
    const SProcessResult result = RunProcess(
        ZVK_UPDATE, FastDemo({"--fault", "fail:write-block:3:Write Error", "--log", strLog}), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 1);
    // The whole of standard error is compared, so the failure and the log's path are all that may
    // be said there.
    EXPECT_EQ(result.strErr, "Update failed: Write Error\nLog for support: " + strLog + "\n");
    std::ostringstream text;
    text << std::ifstream(strLog).rdbuf();
    EXPECT_TRUE(Contains(text.str(), "  Write Block  -> failed: Write Error  ")) << text.str();
    EXPECT_TRUE(Contains(text.str(), "Run halted: Write Error\n")) << text.str();
}

// Warned of once, before anything else is said, with the system's reason.
TEST(ZvkUpdate, ALogThatCannotBeWrittenIsWarnedOfOnceFirstAndTheUpdateCompletes)
{
    CRuntimeDir runtime;
    // A plain file stands where the first case needs a folder, so the folder of the log cannot be
    // made.
    std::ofstream(runtime.Path() + "/file") << "not a folder";
    struct SCase {
        std::string strLog;
        std::string strWarning;
    };
    // Two different failures: in the first the log's parent is a file, in the second the log's own
    // path is a folder. Each has its own wording and the system's own reason.
    const SCase cases[] = {
        {runtime.Path() + "/file/update.log", "cannot make " + runtime.Path() + "/file: Not a directory"},
        {runtime.Path(), "cannot write " + runtime.Path() + ": Is a directory"},
    };
    for (const SCase& c : cases) {
        const SProcessResult result = RunProcess(ZVK_UPDATE, FastDemo({"--log", c.strLog}), {.env = runtime.Env()});
        EXPECT_EQ(result.nExitCode, 0) << result.strErr;
        EXPECT_TRUE(result.strOut.ends_with("Completed.\n")) << result.strOut;
        // Comparing all of standard error shows both that the warning comes once and that nothing
        // else is reported about a successful update.
        EXPECT_EQ(result.strErr, "zvk-update: Run log not written: " + c.strWarning + "\n");
    }
}

TEST(ZvkUpdate, NotFoundIsSaidOnceOnStandardErrorAsTheLastWordAfterTheLogsWarning)
{
    // The runtime directory itself is given as the log, which cannot be opened as a file, so the
    // warning is certain to come.
    CRuntimeDir runtime;
    // Longer than the form takes to show that it has not found the module.
    const SProcessResult result =
        RunProcess(ZVK_UPDATE, {"--check", "--wait", "9", "--log", runtime.Path()}, {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 3);
    EXPECT_FALSE(Contains(result.strOut, "not found")) << result.strOut;
    EXPECT_TRUE(result.strErr.starts_with("zvk-update: Run log not written: cannot write " + runtime.Path() +
                                          ": Is a directory\n"))
        << result.strErr;
    // The line break in front shows that the message stands on a line of its own, and the count
    // below that it is not repeated when the wait runs out.
    EXPECT_TRUE(result.strErr.ends_with("\nZVK700 not found.\n")) << result.strErr;
    EXPECT_EQ(CountOf(result.strErr, "not found"), 1u) << result.strErr;
    EXPECT_EQ(CountOf(result.strErr, "Run log not written"), 1u) << result.strErr;
}

TEST(ZvkUpdate, AFailingDemoEndsWithTheFailureLineAndStatus1)
{
    CRuntimeDir runtime;
    const SProcessResult result =
        RunProcess(ZVK_UPDATE, FastDemo({"--fault", "fail:write-block:3:Write Error"}), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 1);
    // No log was asked for, so no line about one may follow the failure, unlike in the test with
    // --log.
    EXPECT_EQ(result.strErr, "Update failed: Write Error\n");
    EXPECT_FALSE(Contains(result.strOut, "Completed."));
}

TEST(ZvkUpdate, AModuleThatDoesNotConfirmLeavingUpdateModeCompletesWithStatus0AndANoteOnStandardError)
{
    // The module may stay silent or answer with an error when told to leave update mode. Both must
    // end the same way, since the firmware has been written by then: status 0 and a note.
    for (const char* szFault : {"no-reply:update-mode-off:2", "fail:update-mode-off:2:Mode Error"}) {
        // Names the fault in each failure message, as the checks are the same for both passes of
        // the loop.
        SCOPED_TRACE(szFault);
        CRuntimeDir runtime;
        const SProcessResult result = RunProcess(ZVK_UPDATE, FastDemo({"--fault", szFault}), {.env = runtime.Env()});
        EXPECT_EQ(result.nExitCode, 0) << result.strErr;
        EXPECT_TRUE(result.strOut.ends_with("Completed.\n")) << result.strOut;
        EXPECT_EQ(result.strErr,
                  "The ZVK700 did not confirm leaving update mode: switch it off and on to start the new firmware.\n");
    }
}

TEST(ZvkUpdate, CheckOnlyPrintsTheVersionLine)
{
    CRuntimeDir runtime;
    const SProcessResult result = RunProcess(ZVK_UPDATE, FastDemo({"--check"}), {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 0) << result.strErr;
    // The version line, with the module's version, is the last word.
    EXPECT_TRUE(result.strOut.ends_with("\nVer 1.20 --> 1.30\n")) << result.strOut;
    EXPECT_FALSE(Contains(result.strOut, "Updating"));
    EXPECT_EQ(result.strErr, "");
}

TEST(ZvkUpdate, ListShowsThePortsAndThePairsInTheOrderTheyAreTried)
{
    CRuntimeDir runtime;
    const SProcessResult result = RunProcess(ZVK_UPDATE, {"--demo", "--list"}, {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 0);
    // The heading and the first entry are searched for as one text, so entry 0 must follow
    // directly below the heading.
    EXPECT_TRUE(Contains(result.strOut, "MIDI inputs:\n  0: ZVK700 MIDI 1\n")) << result.strOut;
    EXPECT_TRUE(Contains(result.strOut, "  ZVK700 MIDI 1 (input 0, output 0: same name)\n")) << result.strOut;
}

TEST(ZvkUpdate, TheChosenPortsAreTheOnlyOnesTriedAndAChoiceOfNoPortSaysWhichThereAre)
{
    CRuntimeDir runtime;
    // "zvk700 midi" is in small letters and lacks the final number, so finding the module shows
    // that a part of the name is enough and that case does not matter.
    const SProcessResult found =
        RunProcess(ZVK_UPDATE, {"--demo", "--check", "--port", "zvk700 midi"}, {.env = runtime.Env()});
    EXPECT_EQ(found.nExitCode, 0) << found.strErr;
    EXPECT_TRUE(found.strOut.ends_with("\nVer 1.20 --> 1.30\n")) << found.strOut;

    // The output part would match a port, and the input part matches none. The message therefore
    // has to name the input and list the inputs alone.
    const SProcessResult none =
        RunProcess(ZVK_UPDATE, {"--demo", "--check", "--in", "Keyboard", "--out", "ZVK700"}, {.env = runtime.Env()});
    EXPECT_EQ(none.nExitCode, 2);
    EXPECT_EQ(none.strErr, "zvk-update: no MIDI input's name contains \"Keyboard\". The inputs are:\n"
                           "  ZVK700 MIDI 1\n");
}

TEST(ZvkUpdate, WithoutAModuleItGivesUpAfterItsWaitWithStatus3)
{
    CRuntimeDir runtime;
    // Runs without --demo, so the result depends on no real module being connected to the machine.
    // Status 3 means that nothing was found, as opposed to 1 for a failure and 2 for bad usage.
    const SProcessResult result = RunProcess(ZVK_UPDATE, {"--check", "--wait", "2"}, {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 3);
    EXPECT_TRUE(Contains(result.strErr, "ZVK700 not found.")) << result.strErr;
}

TEST(ZvkUpdate, BadUsageEndsWithStatus2AndWritesNothing)
{
    // Pairs a command line with a piece of the message it must cause. A piece is enough here, as
    // the full text of a refusal is compared in the test that runs both programs.
    struct SCase {
        std::vector<std::string> args;
        const char* szSays;
    };
    const SCase cases[] = {
        {{"--bogus"}, "unknown option"},
        {{"--wait", "soon"}, "--wait needs"},
        {{"--check", "--wait", "0"}, "--wait needs a number of seconds, 1 or more"},
        {{"--check", "--list"}, "cannot be combined"},
        {{"--demo", "--fault", "explode"}, "bad fault"},
        {{"--fault", "no-reply:download:1"}, "need --demo"},
        {{"--byte-rate", "0", "--demo"}, "not a valid number"},
        {{"--demo", "--log"}, "--log needs a file name"},
        {{"--demo", "--port"}, "--port needs a part of a port's name"},
        {{"--demo", "--port", "USB", "--in", "USB"}, "--port cannot be combined with --in or --out"},
        // Nobody to ask: standard input is no terminal here.
        {{}, "not a terminal"},
    };
    CRuntimeDir runtime;
    for (const SCase& c : cases) {
        const SProcessResult result = RunProcess(ZVK_UPDATE, c.args, {.env = runtime.Env()});
        EXPECT_EQ(result.nExitCode, 2) << c.szSays;
        // Printing the whole of standard error on failure shows which other message came instead.
        EXPECT_TRUE(Contains(result.strErr, c.szSays)) << result.strErr;
    }
}

TEST(ZvkUpdate, CtrlCDuringAnUpdateStopsItAndSaysTheModuleCanBeUpdatedAgain)
{
    CRuntimeDir runtime;
    // The callback gets all the output so far each time, so "Updating ..." is found again on every
    // later call; the flag keeps the signal to one.
    bool bSent = false;
    const SProcessResult result =
        RunProcess(ZVK_UPDATE, {"--demo"},
                   {.env = runtime.Env(), .onOutput = [&](const std::string& strOut, int nPid) {
                        if (!bSent && Contains(strOut, "Updating ...")) {
                            ::kill(nPid, SIGINT);
                            bSent = true;
                        }
                    }});
    // Without the signal the checks below would be about an ordinary update, so the test stops
    // here.
    ASSERT_TRUE(bSent);
    EXPECT_EQ(result.nExitCode, 1);
    EXPECT_TRUE(Contains(result.strErr, "stays in update mode")) << result.strErr;
    EXPECT_FALSE(Contains(result.strOut, "Completed."));
}

// At the end of the default wait: the form has had time to tell normal mode.
TEST(ZvkUpdate, AModuleInNormalModeIsToldToStartUpInUpdateModeWithStatus4)
{
    CRuntimeDir runtime;
    // Once for an update and once for a check alone, as both must end with the same status and the
    // same advice.
    for (const auto& args : {FastDemo({"--normal-mode"}), FastDemo({"--check", "--normal-mode"})}) {
        const SProcessResult result = RunProcess(ZVK_UPDATE, args, {.env = runtime.Env()});
        EXPECT_EQ(result.nExitCode, 4) << args.back() << "\n" << result.strOut << result.strErr;
        EXPECT_EQ(result.strErr, "The ZVK700 runs its normal firmware: please start it up in the update mode.\n");
        EXPECT_TRUE(Contains(result.strOut, "Please start up in the update mode.\n")) << result.strOut;
        EXPECT_FALSE(Contains(result.strOut, "Updating"));
    }
}

TEST(ZvkUpdate, CheckWithoutTheModulesVersionSaysSoAndEndsWithStatus1)
{
    CRuntimeDir runtime;
    // Every read of a version stamp goes unanswered, however often it is tried.
    const SProcessResult result = RunProcess(ZVK_UPDATE,
                                             FastDemo({"--check", "--wait", "7", "--fault", "no-reply:upload:1", "--fault",
                                                       "no-reply:upload:2", "--fault", "no-reply:upload:3"}),
                                             {.env = runtime.Env()});
    // Status 1 and not 3, because the module did answer and just its version is missing.
    EXPECT_EQ(result.nExitCode, 1) << result.strOut << result.strErr;
    EXPECT_EQ(result.strErr, "zvk-update: the ZVK700 answered, but its firmware version could not be read.\n");
    EXPECT_FALSE(Contains(result.strOut, "Ver 1.20")) << result.strOut;
}

TEST(ZvkUpdate, WhileAnotherUpdaterRunsItEndsAtOnceWithStatus5AndSaysWhatToDo)
{
    CRuntimeDir runtime;
    // The test process holds the lock itself, in the directory the program is given through
    // XDG_RUNTIME_DIR, so no second updater has to be started.
    const CHeldLock lock(runtime.Path());
    ASSERT_TRUE(lock.Held());
    // Neither command line asks for the demo, so both are ordinary runs that have to respect the
    // lock.
    for (const auto& args : {std::vector<std::string>{"--check"}, std::vector<std::string>{"--yes"}}) {
        const SProcessResult result = RunProcess(ZVK_UPDATE, args, {.env = runtime.Env(), .timeout = 20s});
        EXPECT_EQ(result.nExitCode, 5) << args[0];
        EXPECT_EQ(result.strErr, "zvk-update: another ZVK700 updater is running; close it and try again.\n");
        EXPECT_EQ(result.strOut, "");
        // The timeout would stop a hanging program only after 20 s; this tighter limit shows that
        // it gave up before searching for ports.
        EXPECT_LT(result.elapsed, 10s) << "no search first";
    }
}

TEST(ZvkUpdate, ListWithoutASequencerSaysWhyAndEndsWithStatus1)
{
    // The message tested needs a system without the sequencer's device, so elsewhere the test is
    // skipped and not failed.
    if (std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this system has an ALSA sequencer";
    CRuntimeDir runtime;
    const SProcessResult result = RunProcess(ZVK_UPDATE, {"--list"}, {.env = runtime.Env()});
    EXPECT_EQ(result.nExitCode, 1);
    EXPECT_EQ(result.strErr, "zvk-update: cannot open the ALSA sequencer /dev/snd/seq: No such file or directory\n");
    EXPECT_EQ(result.strOut, "") << "no empty lists";
}

// Ctrl+C typed at the terminal during an update: the question stays the last
// thing on screen until it is answered; "n" lets the update go on with the
// bar on a line of its own, "y" stops it.
TEST(ZvkUpdateOnATerminal, CtrlCAsksAndNothingIsDrawnOverTheQuestionUntilItIsAnswered)
{
    // Pairs what is typed at the question with the exit status it must lead to: "n" carries on to
    // a normal end with 0, "y" stops with 1.
    struct SCase {
        const char* szAnswer;
        int nExit;
    };
    const SCase cases[] = {{"n", 0}, {"y", 1}};
    constexpr const char* kQuestion =
        "Stop the update? The ZVK700 stays in update mode and can be updated again. [y/N] ";
    // Slow enough that the update is still under way when the question has been answered.
    const std::vector<std::string> args{"--demo", "--latency", "0", "--byte-rate", "200000", "--write-time", "0"};
    CRuntimeDir runtime;
    for (const SCase& c : cases) {
        CTerminalProcess update(ZVK_UPDATE, args, runtime.Env());
        ASSERT_TRUE(update.Started());
        // Each drawing of the bar begins with a carriage return and a bracket, so three of them
        // show that the update is well under way before it is interrupted.
        ASSERT_TRUE(update.WaitForOutput([](const std::string& strOut) { return CountOf(strOut, "\r[") >= 3; }, 60s))
            << update.Output();
        // Character 3 is what Ctrl+C sends. Typed into the terminal it becomes an interrupt signal
        // and is echoed as "^C", the text checked for below.
        update.Type("\x03");
        ASSERT_TRUE(update.WaitForOutput([&](const std::string& strOut) { return Contains(strOut, kQuestion); }, 10s))
            << update.Output();
        // Gives the bar a second and a half in which it could be drawn over the question; checking
        // at once would prove nothing.
        update.ReadFor(1500ms);
        EXPECT_EQ(After(update.Output(), kQuestion), "") << "drawn over the question";
        EXPECT_TRUE(Contains(update.Output(), "^C\r\n" + std::string(kQuestion))) << "on a line of its own";

        // The Enter key sends a carriage return, and the answer is read as a line, so it has to be
        // ended this way.
        update.Type(std::string(c.szAnswer) + "\r");
        EXPECT_EQ(update.Wait(2min), c.nExit) << c.szAnswer << "\n" << update.Output();
        // Starts right behind the question, so the first thing in it is the echo of the answer.
        const std::string strAfter = After(update.Output(), kQuestion);
        if (c.nExit == 0) {
            // The echo of the answer ends the question's line; the bar goes on below it.
            EXPECT_TRUE(strAfter.starts_with("n\r\n\r[")) << strAfter;
            // A longer bar before may have left spaces to cover.
            EXPECT_TRUE(std::regex_search(strAfter, std::regex("100 % 0:00 left *\r\nCompleted\\.\r\n$"))) << strAfter;
        } else {
            // After "y" no bar may follow: the message about stopping comes straight below the
            // answer.
            EXPECT_TRUE(strAfter.starts_with("y\r\nUpdate stopped.")) << strAfter;
            EXPECT_FALSE(Contains(strAfter, "\r[")) << strAfter;
            EXPECT_FALSE(Contains(strAfter, "Completed.")) << strAfter;
        }
    }
}

TEST(ZvkUpdater, BothProgramsRefuseTheEmulatedModulesOptionsWithoutDemoInTheSameWords)
{
    CRuntimeDir runtime;
    for (const char* szProgram : {ZVK_UPDATE, ZVK_UPDATER}) {
        // The expected message begins with the program's own file name, the one thing in which the
        // two may differ.
        const std::string strName = std::filesystem::path(szProgram).filename().string();
        const SProcessResult result =
            RunProcess(szProgram, {"--fault", "fail:write-block:3:Write Error"}, {.env = runtime.Env(), .timeout = 20s});
        EXPECT_EQ(result.nExitCode, 2) << strName;
        EXPECT_EQ(result.strErr, strName + ": the emulated module's options need --demo\nTry '" + strName +
                                     " --help'.\n");
    }
}

TEST(ZvkUpdater, ASecondStartEndsAtOnceWithoutAWindow)
{
    CRuntimeDir runtime;
    std::vector<std::string> envStrings = EnvironmentWith(runtime.Env());
    // The pointers lead into envStrings, which must stay alive and unchanged until the program has
    // been started.
    const std::vector<char*> envp = CStringPointers(envStrings);
    std::string strProgram = ZVK_UPDATER;
    char* argv[] = {strProgram.data(), nullptr};
    pid_t first = -1;
    // Started directly and not through RunProcess, which would wait for the program to end, while
    // this one has to keep running beside the second.
    ASSERT_EQ(posix_spawn(&first, strProgram.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The first instance holds the lock once its window is up.
    const std::string strLock = runtime.Path() + "/hBroxHandle";
    bool bHeld = false;
    // Looks every 50 ms, up to 200 times, so the window has about 10 s to come up.
    for (int i = 0; i < 200 && !bHeld; ++i) {
        std::this_thread::sleep_for(50ms);
        // Opened without O_CREAT, so the file can come from the program alone; until it is there,
        // the loop just goes on.
        const int fd = ::open(strLock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // Failing to get the lock means that the first instance has it. If the test gets it
            // instead, closing the descriptor gives it back at once.
            bHeld = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
        }
    }
    ASSERT_TRUE(bHeld);

    const SProcessResult second = RunProcess(ZVK_UPDATER, {}, {.env = runtime.Env(), .timeout = 20s});
    // Status 0 also shows that the second start ended by itself, since RunProcess reports -1 for a
    // program it had to kill at the timeout.
    EXPECT_EQ(second.nExitCode, 0);
    EXPECT_EQ(second.strOut, "");

    ::kill(first, SIGTERM);
    int nStatus = 0;
    ::waitpid(first, &nStatus, 0);
}
