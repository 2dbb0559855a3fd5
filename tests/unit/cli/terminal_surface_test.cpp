// What zvk-update writes to the terminal for the taskbar's progress and the
// questions it asks, byte for byte.

#include "frontends/cli/terminal_surface.h"
#include "memory_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The surface is declared last because its constructor needs the files of both streams, which are
// open by then; it is also destroyed before they are closed. bTerminal chooses between a redrawn
// bar and plain progress lines.
struct SScreen {
    explicit SScreen(bool bTerminal) : surface(out.File(), err.File(), bTerminal) {}
    CMemoryStream out;
    CMemoryStream err;
    CTerminalSurface surface;
};

constexpr std::uint64_t kTotal = 1441792;

TEST(TerminalSurface, AHundredPercentIsShownOnlyWhenTheCountEqualsTheTotal)
{
    struct SCase {
        std::uint64_t nCompleted;
        const char* szBar;
        const char* szLine;
    };
    // Percentages are cut, not rounded: kTotal / 10 - 1 is 144178, or 9.99 %, which the bar shows
    // as 9 and the plain line, going down to the ten below, as 0. One byte short of the total
    // still gives 99 and 90.
    const SCase cases[] = {
        {kTotal / 10 - 1, "   9 %", "Progress: 0 %"},
        {kTotal - 1684, "  99 %", "Progress: 90 %"},
        {kTotal - 1, "  99 %", "Progress: 90 %"},
        {kTotal, " 100 %", "Progress: 100 %"},
    };
    for (const SCase& c : cases) {
        SScreen bar(true);
        bar.surface.SetProgressValue(0, kTotal);
        bar.surface.SetProgressValue(c.nCompleted, kTotal);
        const std::string strBar = bar.out.Text();
        EXPECT_NE(strBar.find(std::string(" KiB") + c.szBar + " "), std::string::npos) << strBar;
        // A # right before the bracket means that the last cell is filled, which 99 % must not do.
        EXPECT_EQ(strBar.find("#]") != std::string::npos, c.nCompleted == kTotal) << strBar;

        SScreen lines(false);
        lines.surface.SetProgressValue(0, kTotal);
        lines.surface.SetProgressValue(c.nCompleted, kTotal);
        // The text starts with the line of the second call, so the call with 0 completed printed
        // none.
        EXPECT_TRUE(lines.out.Text().starts_with(std::string(c.szLine) + " (")) << lines.out.Text();
    }
}

TEST(TerminalSurface, NothingIsDrawnOverAnOpenQuestionAndTheBarResumesOnTheNextLine)
{
    constexpr const char* kQuestion = "Stop? [y/N] ";
    for (const bool bTerminal : {true, false}) {
        SScreen screen(bTerminal);
        screen.surface.SetProgressValue(0, kTotal);
        screen.surface.SetProgressValue(kTotal / 4, kTotal);
        screen.surface.Ask(kQuestion);
        const std::string strAsked = screen.out.Text();
        // A bar drawn before ends its line first.
        EXPECT_TRUE(strAsked.ends_with(bTerminal ? std::string(" left\n") + kQuestion : std::string(" KiB)\n") + kQuestion))
            << strAsked;

        // These two steps are dropped, not queued: the output resumes with the latest value, 85 %,
        // which a plain line shows as 80.
        screen.surface.SetProgressValue(kTotal / 2, kTotal);
        screen.surface.SetProgressValue(kTotal * 3 / 4, kTotal);
        EXPECT_EQ(screen.out.Text(), strAsked) << "drawn over the question";

        // The terminal's echo of the answer ended the line.
        screen.surface.EndQuestion(true);
        screen.surface.SetProgressValue(kTotal * 85 / 100, kTotal);
        const std::string strResumed = screen.out.Text().substr(strAsked.size());
        EXPECT_TRUE(strResumed.starts_with(bTerminal ? "\r[" : "Progress: 80 %")) << strResumed;
    }
}

// A console that draws each character (Windows') would fall behind a bar
// drawn for every packet.
TEST(TerminalSurface, TheBarIsDrawnAtMostTenTimesASecondAndAlwaysWhenFull)
{
    SScreen screen(true);
    screen.surface.SetProgressValue(0, kTotal);
    for (int nPercent = 1; nPercent < 100; ++nPercent)
        screen.surface.SetProgressValue(kTotal * nPercent / 100, kTotal);
    screen.surface.SetProgressValue(kTotal, kTotal);
    const std::string strOut = screen.out.Text();
    EXPECT_TRUE(strOut.starts_with("\r[")) << strOut;
    // The search from position 1 skips the first bar and must find the same one as the search from
    // the end, so exactly two were drawn: the first and the full one. This counts on the 99 steps
    // passing within a tenth of a second.
    EXPECT_EQ(strOut.find("\r[", 1), strOut.rfind("\r[")) << strOut;
    EXPECT_NE(strOut.find(" 100 % ", strOut.rfind("\r[")), std::string::npos) << strOut;
}

TEST(TerminalSurface, AnUnansweredQuestionsLineIsEndedBeforeAnythingElseIsSaid)
{
    struct SCase {
        const char* szWhat;
        void (*act)(CTerminalSurface&);
        const char* szOut;
        const char* szErr;
    };
    // The stream holds only what the surface wrote, so an echoed answer leaves just the question
    // in it; without an echo the surface adds the line end itself.
    const SCase cases[] = {
        {"answer without echo", [](CTerminalSurface& s) { s.EndQuestion(false); }, "Go? \n", ""},
        {"answer echoed", [](CTerminalSurface& s) { s.EndQuestion(true); }, "Go? ", ""},
        {"failure meanwhile", [](CTerminalSurface& s) { s.Say("Update failed: x", true); }, "Go? \n",
         "Update failed: x\n"},
        {"failure, then the end",
         [](CTerminalSurface& s) {
             // The failure goes to err but already ends the question's line on out, so
             // EndQuestion(false) must not add a second line end.
             s.Say("Update failed: x", true);
             s.EndQuestion(false);
         },
         "Go? \n", "Update failed: x\n"},
    };
    for (const SCase& c : cases) {
        SScreen screen(true);
        screen.surface.Ask("Go? ");
        c.act(screen.surface);
        EXPECT_EQ(screen.out.Text(), c.szOut) << c.szWhat;
        EXPECT_EQ(screen.err.Text(), c.szErr) << c.szWhat;
    }
}

}  // namespace
