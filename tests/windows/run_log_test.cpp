// zvk-update.exe's --log as a person uses it on Windows: the file is a
// Windows text file, and a log that cannot be written is warned of once,
// with the system's reason.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// A link fast enough that a whole demo update is a matter of seconds.
constexpr const char* kFastDemo = "--demo --latency 0 --byte-rate 50000000 --write-time 0";

// Makes a folder on construction and removes it with its contents on destruction. Each test
// declares it before calling RunUpdate, so it outlives the run and the reading of the files in it.
class CTempFolder {
public:
    CTempFolder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("zvk-log-test-" + std::to_string(random()));
        std::filesystem::create_directory(m_path);
    }
    ~CTempFolder()
    {
        // With an error code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the whole test program.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string BytesOf(const std::filesystem::path& file)
{
    // Binary, because text mode on Windows would turn CR LF into LF and hide the line endings the
    // tests check.
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

struct SRun {
    // Stays 99 when the process cannot be started, and becomes STILL_ACTIVE (259) when the wait
    // runs out, so neither passes for an exit code of 0.
    DWORD nExitCode = 99;
    std::string strErr;
};

// The program with its standard error in a file, read when it has ended.
SRun RunUpdate(const std::string& strArgs, const std::filesystem::path& folder)
{
    const auto errFile = folder / "stderr.txt";
    // The child can use these handles only if they are inheritable and CreateProcessA is also told
    // to inherit, hence TRUE in both places.
    SECURITY_ATTRIBUTES inherit{.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = nullptr,
                                .bInheritHandle = TRUE};
    const HANDLE hErr = ::CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE hNul = ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = hNul;
    startup.hStdOutput = hNul;
    startup.hStdError = hErr;
    // The program's path is quoted because no separate application name is passed: a space in it
    // would otherwise split the command line.
    std::string strCommand = "\"" + std::string(ZVK_UPDATE) + "\" " + strArgs;
    PROCESS_INFORMATION info{};
    SRun run;
    if (::CreateProcessA(nullptr, strCommand.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                         &startup, &info)) {
        ::WaitForSingleObject(info.hProcess, 120000);
        ::GetExitCodeProcess(info.hProcess, &run.nExitCode);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    ::CloseHandle(hErr);
    ::CloseHandle(hNul);
    run.strErr = BytesOf(errFile);
    return run;
}

std::size_t CountOf(const std::string& strText, const std::string& strPart)
{
    std::size_t nCount = 0;
    // The search resumes one character after each match, so overlapping matches count too.
    for (std::size_t nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1))
        ++nCount;
    return nCount;
}

}  // namespace

TEST(ZvkUpdateExeLog, TheLogIsAWindowsTextFileEveryLineEndingInCrLf)
{
    CTempFolder folder;
    const auto log = folder.Path() / "update.log";
    const SRun run = RunUpdate(std::string(kFastDemo) + " --log \"" + log.string() + "\"", folder.Path());
    ASSERT_EQ(run.nExitCode, 0u) << run.strErr;
    const std::string strLog = BytesOf(log);
    ASSERT_NE(strLog.find(": installation\r\n"), std::string::npos) << strLog;
    // Every CR LF holds one LF, so equal counts mean no bare LF: "a\r\nb\n" would give 2 against
    // 1.
    EXPECT_EQ(CountOf(strLog, "\n"), CountOf(strLog, "\r\n"));
    EXPECT_TRUE(strLog.ends_with("\r\n"));
}

TEST(ZvkUpdateExeLog, AFolderOnADriveThatIsNotThereIsWarnedOfOnceWithTheSystemsReason)
{
    const DWORD nDrives = ::GetLogicalDrives();
    char cDrive = 'Z';
    // Bit 0 stands for A and bit 25 for Z. With Z and Y taken the loop stops at X; reaching D
    // counts as none free.
    while (cDrive > 'D' && (nDrives & (1u << (cDrive - 'A'))))
        --cDrive;
    ASSERT_GT(cDrive, 'D') << "every drive letter is taken";
    const std::string strFolder = std::string(1, cDrive) + ":\\no\\such\\folder";
    CTempFolder folder;
    const SRun run = RunUpdate(std::string(kFastDemo) + " --log " + strFolder + "\\update.log", folder.Path());
    // The update itself must still succeed without its log.
    EXPECT_EQ(run.nExitCode, 0u) << run.strErr;
    const std::string strWarning = "zvk-update: Run log not written: cannot make " + strFolder + ": ";
    EXPECT_TRUE(run.strErr.starts_with(strWarning)) << run.strErr;
    EXPECT_EQ(CountOf(run.strErr, "Run log not written"), 1u) << run.strErr;
    // The system's reason, whatever its words: one line of them.
    const std::string strReason = run.strErr.substr(std::min(strWarning.size(), run.strErr.size()));
    // Longer than CR LF alone, so some text must follow the prefix.
    EXPECT_GT(strReason.size(), 2u);
    EXPECT_TRUE(strReason.ends_with("\r\n")) << strReason;
    EXPECT_EQ(CountOf(strReason, "\n"), 1u) << strReason;
}
