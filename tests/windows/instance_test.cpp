#include "exe_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// zvk-update.exe with no console window and its output thrown away.
class CUpdateExe : public CExeProcess {
public:
    explicit CUpdateExe(const std::string& strArgs) : CExeProcess(ZVK_UPDATE, strArgs, CREATE_NO_WINDOW) {}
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
    CUpdateExe first("--check --wait 120");
    ASSERT_TRUE(first.Started());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!IsGuardHeld() && !first.WaitForExit(0ms) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(IsGuardHeld());

    CUpdateExe second("--check --wait 1");
    EXPECT_EQ(second.WaitForExit(30s), kAnotherUpdaterRunning);
    EXPECT_FALSE(first.WaitForExit(0ms)) << "the first instance still runs";

    first.Kill();
    EXPECT_FALSE(IsGuardHeld()) << "the guard went with the killed instance";
    CUpdateExe third("--check --wait 1");
    EXPECT_EQ(third.WaitForExit(30s), kNotFound);
}

}  // namespace
