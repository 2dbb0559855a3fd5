// zvk-updater.exe as a person runs it: a process of its own with its window
// on a display, watched from outside through the window's own messages
// (WM_GETTEXT, PBM_GETRANGE, PBM_GETPOS), as any other program sees it.
// run_on_display.sh runs this on Xvfb inside Wine's own desktop.

#include "exe_process.h"
#include "screenshot_request.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "ZVK700 updater";
// A link fast enough that a whole demo update is a matter of seconds.
constexpr const char* kFastDemo = "--demo --latency 0 --byte-rate 50000000 --write-time 0";
// The form's controls, as its dialog template numbers them.
constexpr int kLine1 = 1052;
constexpr int kLine2 = 1053;
constexpr int kProgress = 1013;
constexpr int kUpdate = 1014;
constexpr int kClose = 1015;
// The embedded update's two areas (786432 and 655360 bytes), and the bar's
// range over both with its headroom.
constexpr int kTotal = 1441792;
constexpr int kRangeUpper = kTotal + kTotal / 20 + 1;
// Alt held, as a real Alt+F4 arrives.
constexpr LPARAM kAltDown = (1 << 29) | 1;

bool WaitUntil(const std::function<bool()>& isDone, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!isDone()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string WindowText(HWND hWnd)
{
    char szText[256] = {};
    ::SendMessageA(hWnd, WM_GETTEXT, sizeof szText, reinterpret_cast<LPARAM>(szText));
    return szText;
}

// One run of the program.
class CProgram : public CExeProcess {
public:
    explicit CProgram(const std::string& strArgs) : CExeProcess(ZVK_UPDATER, strArgs) {}

    // The program's visible window with the updater's title; nullptr while it shows none.
    HWND Window() const
    {
        std::pair<DWORD, HWND> search{ProcessId(), nullptr};
        ::EnumWindows(
            [](HWND hWnd, LPARAM lParam) {
                auto& [nProcessId, hFound] = *reinterpret_cast<std::pair<DWORD, HWND>*>(lParam);
                DWORD nOwner = 0;
                ::GetWindowThreadProcessId(hWnd, &nOwner);
                if (nOwner != nProcessId || !::IsWindowVisible(hWnd) || WindowText(hWnd) != kTitle)
                    return TRUE;
                hFound = hWnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.second;
    }

    HWND WaitForWindow() const
    {
        HWND hWnd = nullptr;
        WaitUntil([&] { return (hWnd = Window()) != nullptr; }, 60s);
        return hWnd;
    }
};

// The program's message box, as another program reads it: its title and the
// texts of its static controls, one after the other; nullptr while none is up.
HWND MessageBoxOf(const CProgram& program)
{
    std::pair<DWORD, HWND> search{program.ProcessId(), nullptr};
    ::EnumWindows(
        [](HWND hWnd, LPARAM lParam) {
            auto& [nProcessId, hFound] = *reinterpret_cast<std::pair<DWORD, HWND>*>(lParam);
            DWORD nOwner = 0;
            ::GetWindowThreadProcessId(hWnd, &nOwner);
            char szClass[16] = {};
            ::GetClassNameA(hWnd, szClass, sizeof szClass);
            if (nOwner != nProcessId || !::IsWindowVisible(hWnd) || std::string(szClass) != "#32770")
                return TRUE;
            hFound = hWnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.second;
}

std::string StaticTexts(HWND hBox)
{
    std::string strTexts;
    ::EnumChildWindows(
        hBox,
        [](HWND hChild, LPARAM lParam) {
            char szClass[16] = {};
            ::GetClassNameA(hChild, szClass, sizeof szClass);
            if (std::string(szClass) == "Static") {
                char szText[4096] = {};
                ::SendMessageA(hChild, WM_GETTEXT, sizeof szText, reinterpret_cast<LPARAM>(szText));
                *reinterpret_cast<std::string*>(lParam) += szText;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&strTexts));
    return strTexts;
}

// The form's controls as another program reads them.
class CForm {
public:
    explicit CForm(HWND hWnd) : m_hWnd(hWnd) {}

    std::string Text(int nId) const { return WindowText(::GetDlgItem(m_hWnd, nId)); }
    bool IsEnabled(int nId) const { return ::IsWindowEnabled(::GetDlgItem(m_hWnd, nId)); }
    int Pos() const { return static_cast<int>(::SendMessageA(::GetDlgItem(m_hWnd, kProgress), PBM_GETPOS, 0, 0)); }
    std::pair<int, int> Range() const
    {
        const HWND hBar = ::GetDlgItem(m_hWnd, kProgress);
        return {static_cast<int>(::SendMessageA(hBar, PBM_GETRANGE, TRUE, 0)),
                static_cast<int>(::SendMessageA(hBar, PBM_GETRANGE, FALSE, 0))};
    }
    void Click(int nId) const { ::SendMessageA(::GetDlgItem(m_hWnd, nId), BM_CLICK, 0, 0); }
    // The module's version is read and Update offered.
    void WaitUntilReady() const
    {
        ASSERT_TRUE(WaitUntil([&] { return IsEnabled(kUpdate) && Text(kLine1) == "Ver 1.20 --> 1.30"; }, 60s))
            << "line 1: " << Text(kLine1);
    }

private:
    const HWND m_hWnd;
};

}  // namespace

TEST(ZvkUpdaterExe, TheWindowFollowsTheFormThroughAWholeDemoUpdate)
{
    CProgram program(kFastDemo);
    ASSERT_TRUE(program.Started());
    const HWND hWnd = program.WaitForWindow();
    ASSERT_NE(hWnd, nullptr);
    const CForm form(hWnd);
    const LONG nStyle = ::GetWindowLongA(hWnd, GWL_STYLE);
    EXPECT_EQ(nStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_FALSE(form.IsEnabled(kUpdate));
    EXPECT_TRUE(form.IsEnabled(kClose));

    ASSERT_NO_FATAL_FAILURE(form.WaitUntilReady());
    EXPECT_TRUE(form.IsEnabled(kClose));

    form.Click(kUpdate);
    ASSERT_TRUE(WaitUntil([&] { return form.Text(kLine2) == "Updating ..."; }, 30s)) << form.Text(kLine2);
    EXPECT_FALSE(form.IsEnabled(kUpdate));
    EXPECT_FALSE(form.IsEnabled(kClose));
    EXPECT_EQ(form.Range(), std::make_pair(0, kRangeUpper));

    // Every way of closing is refused while the update runs; it goes on.
    ::PostMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    ::PostMessageA(hWnd, WM_SYSKEYDOWN, VK_F4, kAltDown);
    ::PostMessageA(hWnd, WM_CLOSE, 0, 0);
    form.Click(kClose);
    const int nPosAfterClosing = form.Pos();
    ASSERT_TRUE(WaitUntil([&] { return form.Pos() > nPosAfterClosing + 2 * 2450; }, 60s));
    EXPECT_FALSE(program.WaitForExit(0ms));
    EXPECT_TRUE(::IsWindowVisible(hWnd));

    // The shell announces the taskbar button again, as after Explorer
    // restarted: the progress is put on it, and the update goes on.
    ::SendMessageA(hWnd, ::RegisterWindowMessageA("TaskbarButtonCreated"), 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return form.Pos() > 300000; }, 120s));
    EXPECT_EQ(form.Text(kLine1), "Ver 1.20 --> 1.30");
    TakeScreenshot(hWnd, "zvk-updater-windows");

    // The bar only moves forward, over the whole of both areas, and is
    // cleared when the update ends.
    int nMaxPos = form.Pos();
    bool bForward = true;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (form.IsEnabled(kClose))
                return true;
            if (const int nPos = form.Pos(); nPos != 0) {
                bForward = bForward && nPos >= nMaxPos;
                nMaxPos = std::max(nPos, nMaxPos);
            }
            return false;
        },
        180s));
    EXPECT_TRUE(bForward);
    EXPECT_GT(nMaxPos, kTotal * 9 / 10);
    EXPECT_LE(nMaxPos, kRangeUpper);
    EXPECT_EQ(form.Text(kLine2), "Completed.");
    EXPECT_EQ(form.Pos(), 0);

    ::PostMessageA(hWnd, WM_SYSKEYDOWN, VK_F4, kAltDown);
    EXPECT_EQ(program.WaitForExit(30s), std::optional<DWORD>(0));
}

TEST(ZvkUpdaterExe, ADeviceListChangeStartsTheSearchAgain)
{
    CProgram program(kFastDemo);
    const HWND hWnd = program.WaitForWindow();
    ASSERT_NE(hWnd, nullptr);
    const CForm form(hWnd);
    ASSERT_NO_FATAL_FAILURE(form.WaitUntilReady());

    // The system tells every top-level window, as when an interface is plugged in.
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return form.Text(kLine1) == "Connecting ZVK700 ..."; }, 10s)) << form.Text(kLine1);
    ASSERT_NO_FATAL_FAILURE(form.WaitUntilReady());

    form.Click(kClose);
    EXPECT_EQ(program.WaitForExit(30s), std::optional<DWORD>(0));
}

// A box sets its text in a proportional font and wraps it itself: columns
// lined up with spaces would fall apart there.
TEST(ZvkUpdaterExe, HelpAndBadUsageAnswerInABoxThatReadsWell)
{
    struct SCase {
        const char* szArgs;
        std::vector<std::string> said;
        DWORD nExit;
    };
    const SCase cases[] = {
        {"--help", {"--demo", "--fault", "--latency", "--byte-rate", "--write-time", "--normal-mode"}, 0},
        // The emulated module's options would be ignored on the real ports.
        {"--fault fail:write-block:3",
         {"zvk-updater: the emulated module's options need --demo\nTry 'zvk-updater --help'."},
         2},
        {"--bogus", {"zvk-updater: unknown option: --bogus"}, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szArgs);
        CProgram program(c.szArgs);
        HWND hBox = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (hBox = MessageBoxOf(program)) != nullptr; }, 60s));
        EXPECT_EQ(WindowText(hBox), kTitle);
        const std::string strText = StaticTexts(hBox);
        for (const std::string& strSaid : c.said)
            EXPECT_NE(strText.find(strSaid), std::string::npos) << strSaid << " in:\n" << strText;
        EXPECT_EQ(strText.find("  "), std::string::npos) << strText;
        ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(program.WaitForExit(30s), std::optional<DWORD>(c.nExit));
    }
}

TEST(ZvkUpdaterExe, ASecondStartEndsAtOnceWithoutAWindow)
{
    // Not the demo: only an updater on the real ports takes the guard.
    CProgram first("");
    const HWND hFirst = first.WaitForWindow();
    ASSERT_NE(hFirst, nullptr);

    CProgram second("");
    bool bSecondShown = false;
    std::optional<DWORD> secondExit;
    WaitUntil(
        [&] {
            bSecondShown = bSecondShown || second.Window() != nullptr;
            return (secondExit = second.WaitForExit(0ms)).has_value();
        },
        30s);
    EXPECT_EQ(secondExit, std::optional<DWORD>(0));
    EXPECT_FALSE(bSecondShown);
    EXPECT_FALSE(first.WaitForExit(0ms));

    ::PostMessageA(hFirst, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(first.WaitForExit(30s), std::optional<DWORD>(0));

    // The guard went with the first: the next start shows its window.
    CProgram third("");
    const HWND hThird = third.WaitForWindow();
    ASSERT_NE(hThird, nullptr);
    ::PostMessageA(hThird, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(third.WaitForExit(30s), std::optional<DWORD>(0));
}
