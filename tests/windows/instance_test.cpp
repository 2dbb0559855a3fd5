#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// zvk-update.exe started as a person starts it, with no console window and
// its output thrown away: only its exit status counts here.
class CExeProcess {
public:
    explicit CExeProcess(const std::string& strArgs)
    {
        std::string strCommand = "\"" ZVK_UPDATE "\" " + strArgs;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (::CreateProcessA(nullptr, strCommand.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup, &m_info))
            ::CloseHandle(m_info.hThread);
    }
    CExeProcess(const CExeProcess&) = delete;
    CExeProcess& operator=(const CExeProcess&) = delete;
    ~CExeProcess()
    {
        if (!m_info.hProcess)
            return;
        Kill();
        ::CloseHandle(m_info.hProcess);
    }

    bool IsStarted() const { return m_info.hProcess != nullptr; }
    // The exit status, or nothing while it still runs after the time.
    std::optional<DWORD> Wait(std::chrono::milliseconds timeout) const
    {
        if (::WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD nCode = 0;
        ::GetExitCodeProcess(m_info.hProcess, &nCode);
        return nCode;
    }
    // Ends it as a crash or the task manager would: no handler of its own runs.
    void Kill() const
    {
        ::TerminateProcess(m_info.hProcess, 9);
        ::WaitForSingleObject(m_info.hProcess, INFINITE);
    }

private:
    PROCESS_INFORMATION m_info{};
};

constexpr DWORD kAnotherUpdaterRunning = 5;
constexpr DWORD kNotFound = 3;

// Whether a running updater holds its guard, the named mutex.
bool IsGuardHeld()
{
    const HANDLE hMutex = ::OpenMutexA(SYNCHRONIZE, FALSE, "hBroxHandle");
    if (!hMutex)
        return false;
    ::CloseHandle(hMutex);
    return true;
}

TEST(ZvkUpdateExeInstances, ASecondStartEndsAtOnceWhileOneRunsAndNotOnceTheFirstWasKilled)
{
    ASSERT_FALSE(IsGuardHeld()) << "another updater runs beside the test";
    // The first looks for a module far longer than the test takes.
    CExeProcess first("--check --wait 120");
    ASSERT_TRUE(first.IsStarted());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!IsGuardHeld() && !first.Wait(0ms) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(IsGuardHeld());

    CExeProcess second("--check --wait 1");
    EXPECT_EQ(second.Wait(30s), kAnotherUpdaterRunning);
    EXPECT_FALSE(first.Wait(0ms)) << "the first instance still runs";

    first.Kill();
    EXPECT_FALSE(IsGuardHeld()) << "the guard went with the killed instance";
    CExeProcess third("--check --wait 1");
    EXPECT_EQ(third.Wait(30s), kNotFound);
}

}  // namespace
