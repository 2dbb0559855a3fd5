// The window's Ports button and its "MIDI ports" chooser on Windows, in this
// process: the form's dialog on a loop in virtual time, and the chooser
// answered from another thread through its controls' messages, as another
// program or an accessibility tool would. run_on_display.sh runs this on
// Xvfb inside Wine's own desktop.

#include "engine/commands.h"
#include "frontends/win32/dialog_ids.h"
#include "frontends/win32/form_dialog.h"
#include "platform/command_target.h"
#include "platform/sim_loop.h"
#include "screenshot_request.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// A choice as a failed expectation prints it.
void PrintTo(const SPortChoice& choice, std::ostream* pOut)
{
    *pOut << '{' << '"' << choice.strIn << "\", \"" << choice.strOut << "\", "
          << (choice.bWholeNames ? "whole names" : "parts") << '}';
}

namespace {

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

// The commands the window posts, as the form's logic would receive them.
class CPostedCommands final : public CCommandTarget {
public:
    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        commands.push_back(nCommand);
        return true;
    }
    std::vector<std::uint32_t> commands;
};

// Two interfaces whose names differ only by a number, listed in another
// order on each side, the system's own synthesizer, and a port that answers
// on another's output. The last pair names an input that is gone.
SPortsOffer TwoInterfacesOffer(SPortChoice current = {})
{
    return {.astrInputs = {"Microsoft GS Wavetable Synth", "2- USB MIDI Interface", "USB MIDI Interface",
                           "ZVK700 MIDI 1"},
            .astrOutputs = {"Microsoft GS Wavetable Synth", "ZVK700 MIDI 1", "2- USB MIDI Interface",
                            "USB MIDI Interface"},
            .pairs = {{.nIn = 0, .nOut = 0, .eRule = EPairRule::SameName},
                      {.nIn = 3, .nOut = 1, .eRule = EPairRule::SameName},
                      {.nIn = 2, .nOut = 3, .eRule = EPairRule::SameName},
                      {.nIn = 1, .nOut = 2, .eRule = EPairRule::Answered},
                      {.nIn = 7, .nOut = 0, .eRule = EPairRule::SameName}},
            .current = std::move(current)};
}

std::string PairText(const std::string& strIn, const std::string& strOut, EPairRule eRule)
{
    return strIn + "  ->  " + strOut + " (" + std::string(PairRuleText(eRule)) + ")";
}

// The chooser's controls as another thread reads and works them.
class CChooser {
public:
    explicit CChooser(HWND hWnd) : m_hWnd(hWnd) {}

    HWND Window() const { return m_hWnd; }
    std::vector<std::string> Texts(int nList) const
    {
        std::vector<std::string> astrTexts;
        const auto nCount = ::SendMessageA(Control(nList), LB_GETCOUNT, 0, 0);
        for (WPARAM i = 0; i < static_cast<WPARAM>(nCount); ++i) {
            std::string strText(static_cast<std::size_t>(::SendMessageA(Control(nList), LB_GETTEXTLEN, i, 0)), '\0');
            ::SendMessageA(Control(nList), LB_GETTEXT, i, reinterpret_cast<LPARAM>(strText.data()));
            astrTexts.push_back(strText);
        }
        return astrTexts;
    }
    int Selected(int nList) const { return static_cast<int>(::SendMessageA(Control(nList), LB_GETCURSEL, 0, 0)); }
    bool IsEnabled(int nId) const { return ::IsWindowEnabled(Control(nId)); }
    // As a click in the list: the item selected, and the dialog told.
    void Pick(int nList, int nItem) const
    {
        ::SendMessageA(Control(nList), LB_SETCURSEL, static_cast<WPARAM>(nItem), 0);
        ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(nList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Control(nList)));
    }
    void Click(int nId) const { ::SendMessageA(Control(nId), BM_CLICK, 0, 0); }

private:
    HWND Control(int nId) const { return ::GetDlgItem(m_hWnd, nId); }

    const HWND m_hWnd;
};

// The chooser a thread shows; nullptr while it shows none.
HWND ChooserOf(DWORD nThread)
{
    HWND hFound = nullptr;
    ::EnumThreadWindows(
        nThread,
        [](HWND hWnd, LPARAM lParam) {
            char szTitle[32] = {};
            ::GetWindowTextA(hWnd, szTitle, sizeof szTitle);
            if (!::IsWindowVisible(hWnd) || std::string(szTitle) != "MIDI ports")
                return TRUE;
            *reinterpret_cast<HWND*>(lParam) = hWnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&hFound));
    return hFound;
}

using FAnswer = std::function<void(const CChooser&)>;

class Win32PortChooser : public ::testing::Test {
protected:
    Win32PortChooser()
    {
        const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                            .dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&controls);
        m_loop.SetTarget(CLoop::ETarget::Form, &m_posted);
        m_form.SetTitle("ZVK700 updater");
        m_form.Show();
    }
    ~Win32PortChooser() override { m_loop.SetTarget(CLoop::ETarget::Form, nullptr); }

    // Asks the form for a choice, as its logic does, while another thread
    // answers the chooser; the chooser is closed all the same afterwards, so
    // that a wrong answer fails the test instead of holding it.
    std::optional<SPortChoice> Choose(const SPortsOffer& offer, const FAnswer& answer)
    {
        const DWORD nThread = ::GetCurrentThreadId();
        const HWND hForm = m_form.Window();
        std::thread person([&] {
            HWND hChooser = nullptr;
            if (!WaitUntil([&] { return (hChooser = ChooserOf(nThread)) != nullptr; }, 30s)) {
                ADD_FAILURE() << "no chooser";
                return;
            }
            EXPECT_EQ(::GetWindow(hChooser, GW_OWNER), hForm);
            EXPECT_FALSE(::IsWindowEnabled(hForm)) << "the chooser is modal";
            answer(CChooser(hChooser));
            if (!WaitUntil([&] { return !::IsWindow(hChooser); }, 5s)) {
                ADD_FAILURE() << "the chooser stayed open";
                ::PostMessageA(hChooser, WM_COMMAND, IDCANCEL, 0);
            }
        });
        std::optional<SPortChoice> choice = m_form.ChoosePorts(offer);
        person.join();
        return choice;
    }

    CPostedCommands m_posted;
    CSimLoop m_loop;
    CFormDialog m_form{m_loop};
};

}  // namespace

TEST_F(Win32PortChooser, ThePortsButtonShowsOnlyWhenAskedAndPostsItsCommand)
{
    ASSERT_NE(m_form.Window(), nullptr);
    const HWND hPorts = ::GetDlgItem(m_form.Window(), IDC_PORTS);
    ASSERT_NE(hPorts, nullptr);
    EXPECT_FALSE(::IsWindowVisible(hPorts));

    m_form.ShowPortsButton(true);
    EXPECT_TRUE(::IsWindowVisible(hPorts));
    char szText[32] = {};
    ::GetWindowTextA(hPorts, szText, sizeof szText);
    EXPECT_EQ(std::string(szText), "Ports...");
    // Beside Close, on its row, without covering it or Update.
    RECT ports{}, close{}, update{};
    ::GetWindowRect(hPorts, &ports);
    ::GetWindowRect(::GetDlgItem(m_form.Window(), IDC_CLOSE), &close);
    ::GetWindowRect(::GetDlgItem(m_form.Window(), IDC_UPDATE), &update);
    EXPECT_EQ(ports.top, close.top);
    EXPECT_LT(ports.right, close.left);
    EXPECT_GT(ports.left, update.right);

    ::SendMessageA(hPorts, BM_CLICK, 0, 0);
    m_loop.RunPending();
    EXPECT_EQ(m_posted.commands, std::vector<std::uint32_t>{Cmd::PortsButton});

    m_form.ShowPortsButton(false);
    EXPECT_FALSE(::IsWindowVisible(hPorts));
}

TEST_F(Win32PortChooser, TheListsShowThePortsThePairsAndTheCurrentChoice)
{
    const auto choice = Choose(TwoInterfacesOffer({"USB MIDI Interface", "USB MIDI Interface", true}),
                               [](const CChooser& chooser) {
        EXPECT_EQ(chooser.Texts(IDC_PORT_INPUTS), (std::vector<std::string>{"Microsoft GS Wavetable Synth",
                                                                             "2- USB MIDI Interface",
                                                                             "USB MIDI Interface", "ZVK700 MIDI 1"}));
        EXPECT_EQ(chooser.Texts(IDC_PORT_OUTPUTS),
                  (std::vector<std::string>{"Microsoft GS Wavetable Synth", "ZVK700 MIDI 1", "2- USB MIDI Interface",
                                            "USB MIDI Interface"}));
        // The pair of a port that is gone is left out.
        EXPECT_EQ(chooser.Texts(IDC_PORT_PAIRS),
                  (std::vector<std::string>{
                      PairText("Microsoft GS Wavetable Synth", "Microsoft GS Wavetable Synth", EPairRule::SameName),
                      PairText("ZVK700 MIDI 1", "ZVK700 MIDI 1", EPairRule::SameName),
                      PairText("USB MIDI Interface", "USB MIDI Interface", EPairRule::SameName),
                      PairText("2- USB MIDI Interface", "2- USB MIDI Interface", EPairRule::Answered)}));
        // The whole name chosen, not the one that only contains it.
        EXPECT_EQ(chooser.Selected(IDC_PORT_INPUTS), 2);
        EXPECT_EQ(chooser.Selected(IDC_PORT_OUTPUTS), 3);
        EXPECT_EQ(chooser.Selected(IDC_PORT_PAIRS), 2);
        EXPECT_TRUE(chooser.IsEnabled(IDOK));
        // Everything drawn before the picture is taken.
        ::SendMessageA(chooser.Window(), WM_NULL, 0, 0);
        std::this_thread::sleep_for(300ms);
        TakeScreenshot(chooser.Window(), "zvk-updater-ports-windows");
        chooser.Click(IDCANCEL);
    });
    EXPECT_EQ(choice, std::nullopt);
}

TEST_F(Win32PortChooser, PickingAPairPicksItsPortsAndUseWaitsForBoth)
{
    const auto choice = Choose(TwoInterfacesOffer(), [](const CChooser& chooser) {
        EXPECT_EQ(chooser.Selected(IDC_PORT_INPUTS), LB_ERR);
        EXPECT_EQ(chooser.Selected(IDC_PORT_OUTPUTS), LB_ERR);
        EXPECT_FALSE(chooser.IsEnabled(IDOK));
        chooser.Pick(IDC_PORT_INPUTS, 2);
        EXPECT_FALSE(chooser.IsEnabled(IDOK));
        // Enter, with the button grayed, does not end the dialog.
        ::SendMessageA(chooser.Window(), WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(::IsWindow(chooser.Window()));
        chooser.Pick(IDC_PORT_OUTPUTS, 3);
        EXPECT_TRUE(chooser.IsEnabled(IDOK));
        EXPECT_EQ(chooser.Selected(IDC_PORT_PAIRS), 2);

        chooser.Pick(IDC_PORT_PAIRS, 3);
        EXPECT_EQ(chooser.Selected(IDC_PORT_INPUTS), 1);
        EXPECT_EQ(chooser.Selected(IDC_PORT_OUTPUTS), 2);
        // Another output: no pair of the search has these two.
        chooser.Pick(IDC_PORT_OUTPUTS, 0);
        EXPECT_EQ(chooser.Selected(IDC_PORT_PAIRS), LB_ERR);
        EXPECT_EQ(chooser.Selected(IDC_PORT_INPUTS), 1);
        chooser.Click(IDOK);
    });
    EXPECT_EQ(choice, std::optional(SPortChoice{"2- USB MIDI Interface", "Microsoft GS Wavetable Synth", true}));
}

TEST_F(Win32PortChooser, EachButtonGivesItsAnswer)
{
    struct SCase {
        const char* szHow;
        FAnswer answer;
        std::optional<SPortChoice> expected;
    };
    const SCase cases[] = {
        {"use the pair picked",
         [](const CChooser& c) {
             c.Pick(IDC_PORT_PAIRS, 3);
             c.Click(IDOK);
         },
         SPortChoice{"2- USB MIDI Interface", "2- USB MIDI Interface", true}},
        {"use the ports preselected", [](const CChooser& c) { c.Click(IDOK); },
         SPortChoice{"ZVK700 MIDI 1", "ZVK700 MIDI 1", true}},
        {"Enter uses them too",
         [](const CChooser& c) {
             ::PostMessageA(::GetDlgItem(c.Window(), IDC_PORT_INPUTS), WM_KEYDOWN, VK_RETURN, 0);
         },
         SPortChoice{"ZVK700 MIDI 1", "ZVK700 MIDI 1", true}},
        {"search all ports", [](const CChooser& c) { c.Click(IDC_SEARCH_ALL_PORTS); }, SPortChoice{}},
        {"cancel",
         [](const CChooser& c) {
             c.Pick(IDC_PORT_PAIRS, 2);
             c.Click(IDCANCEL);
         },
         std::nullopt},
        {"the caption's close button",
         [](const CChooser& c) { ::PostMessageA(c.Window(), WM_SYSCOMMAND, SC_CLOSE, 0); }, std::nullopt},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szHow);
        EXPECT_EQ(Choose(TwoInterfacesOffer({"ZVK700 MIDI 1", "ZVK700 MIDI 1", true}), c.answer), c.expected);
    }
}
