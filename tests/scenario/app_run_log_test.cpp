/*
 * Runs the program against an emulated module, with a folder set for the run log, and checks the
 * log files on disk against what the form told the user. Each test sets the log folder and plugs
 * in the module, with faults where it needs them, before Start; it then waits until Update is
 * offered and presses it. Where logs are read back, Stop comes first, and the sorted file names
 * tell the check pass's log from the installation's.
 */
#include "app_rig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Read as text: on Windows the log's lines end in CR LF, which reading as
// text turns into the '\n' the checks look for.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    // A file that is missing or empty adds nothing here, so the result is an empty string and the
    // checks on its content fail rather than throw.
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> LinesOf(const std::string& strText)
{
    std::vector<std::string> lines;
    std::istringstream stream(strText);
    // A closing newline adds no empty line: "a\nb\n" gives two entries. The tests rely on this
    // when they take the last entry as the run's final line.
    for (std::string strLine; std::getline(stream, strLine);)
        lines.push_back(strLine);
    return lines;
}

// The file names in a folder, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, yet the tests take names[0] as the check pass and
    // names[1] as the installation.
    std::sort(names.begin(), names.end());
    return names;
}

bool Contains(const std::string& strText, const std::string& strPart)
{
    return strText.find(strPart) != std::string::npos;
}

}  // namespace

TEST(AppRunLog, AFailedUpdateNamesItsLogWhichShowsTheRequestThatFailedAndWhy)
{
    CTempDirectory state;
    const std::filesystem::path folder = state.Path() / "zvk-updater";
    CAppRig rig;
    rig.runLog.folder = folder;
    rig.PlugModule(CAppRig::kModulePort, {},
                   {.aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 2, .strText = "Flash Write Error"}}});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    ASSERT_TRUE(rig.PressUpdateAndRun(2min));
    ASSERT_EQ(rig.form.astrLines[1], "Update failed: Flash Write Error");
    // Cuts off the first 17 characters whatever they are, so the next check puts the label back
    // and compares the whole line. A line shorter than that would make substr throw.
    const std::filesystem::path installLog = rig.form.astrLines[2].substr(std::string("Log for support: ").size());
    EXPECT_EQ(rig.form.astrLines[2], "Log for support: " + installLog.string());
    rig.Stop();

    // The check pass and the installation, each in a file of its own.
    const auto names = NamesIn(folder);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].ends_with("-check.log"));
    EXPECT_TRUE(names[1].ends_with("-install.log"));
    EXPECT_EQ(installLog, folder / names[1]);

    const std::string strCheck = ReadText(folder / names[0]);
    EXPECT_TRUE(Contains(strCheck, ": check pass\n")) << strCheck;
    EXPECT_TRUE(Contains(strCheck, "  Upload  address 020BFFE6  size 18  -> 30 bytes  ")) << strCheck;
    EXPECT_TRUE(Contains(strCheck, " 1.20")) << strCheck;
    EXPECT_TRUE(strCheck.ends_with("Run completed\n")) << strCheck;

    const std::string strInstall = ReadText(installLog);
    const auto lines = LinesOf(strInstall);
    ASSERT_GE(lines.size(), 8u) << strInstall;
    EXPECT_TRUE(Contains(lines[0], ": installation")) << lines[0];
    EXPECT_TRUE(Contains(strInstall, "Input port:     ZVK700 MIDI 1\n")) << strInstall;
    EXPECT_TRUE(Contains(strInstall, "Output port:    ZVK700 MIDI 1\n")) << strInstall;
    EXPECT_TRUE(Contains(strInstall, "Module:         ZVK-SB\n")) << strInstall;
    EXPECT_TRUE(Contains(strInstall, "Module before:  ")) << strInstall;
    // The end: the Write Block with the module's refusal and its text, the run halted.
    const std::size_t n = lines.size();
    EXPECT_TRUE(Contains(lines[n - 2], "  Write Block  -> failed: Flash Write Error  ")) << lines[n - 2];
    EXPECT_TRUE(lines[n - 1].ends_with("Run halted: Flash Write Error")) << lines[n - 1];
    // Bulk data only by its size and checksum: the packets are lines, not bytes.
    EXPECT_TRUE(Contains(strInstall, "  Download  offset 00000000  size 2450  checksum ")) << strInstall;
    // As two hex digits a byte, one 2450-byte packet would take 4900 characters, so fourteen
    // packets written out would already break this limit.
    EXPECT_LT(strInstall.size(), 64u * 1024u);
}

TEST(AppRunLog, ResendsAndAnExpiredWaitAreLoggedAndTheRunEndsTimedOut)
{
    CTempDirectory state;
    CAppRig rig;
    rig.runLog.folder = state.Path();
    rig.PlugModule(CAppRig::kModulePort, {},
                   {.aNoReply = {{.eKind = ERequestKind::SelectBlock, .nNth = 3}}, .nResendFrom = 2, .nResendTimes = 2});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    ASSERT_TRUE(rig.PressUpdateAndRun(2min));
    ASSERT_EQ(rig.form.astrLines[1], "Update failed: no answer from the module");
    rig.Stop();

    const auto names = NamesIn(state.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string strInstall = ReadText(state.Path() / names[1]);
    // The second packet is asked for again twice, then taken.
    const auto lines = LinesOf(strInstall);
    const auto second = std::find_if(lines.begin(), lines.end(), [](const std::string& strLine) {
        // The offset is in hex and the size in decimal: 0x992 is 2450, so this packet starts where
        // the first one ended.
        return Contains(strLine, "  Download  offset 00000992  size 2450  checksum ");
    });
    ASSERT_LE(second + 3, lines.end()) << strInstall;
    // Each sending has a line of its own, one right after the other; the first carries no resend
    // number, so three sendings end at "resend 2".
    EXPECT_TRUE(Contains(second[0], "  -> resend asked  ")) << second[0];
    EXPECT_TRUE(Contains(second[1], "  resend 1  -> resend asked  ")) << second[1];
    EXPECT_TRUE(Contains(second[2], "  resend 2  -> ok  ")) << second[2];
    EXPECT_FALSE(Contains(strInstall, "  resend 3")) << strInstall;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(Contains(lines[lines.size() - 2], "  Select Block  address ")) << strInstall;
    EXPECT_TRUE(Contains(lines[lines.size() - 2], "  -> no reply within ")) << strInstall;
    EXPECT_TRUE(lines.back().ends_with("Run timed out: no answer from the module")) << strInstall;
}

TEST(AppRunLog, AnUnwritableFolderGivesOneWarningAndTheUpdatesStillComplete)
{
    CTempDirectory temp;
    // A file stands where the folder would have to be made.
    std::ofstream(temp.Path() / "state") << "not a folder";
    CAppRig rig;
    rig.runLog.folder = temp.Path() / "state" / "zvk-updater";
    rig.PlugModule();
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    // With the check pass, two updates make three runs that would each have a log, so a warning
    // for each run would show up in the count.
    for (int nUpdate = 0; nUpdate < 2; ++nUpdate) {
        ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.bUpdate; }, 2s));
        ASSERT_TRUE(rig.PressUpdateAndRun());
        EXPECT_EQ(rig.form.astrLines[1], "Completed.");
        rig.App().RunLog()->Drain();
        // The loop runs on after Drain, so a warning that reaches the form late is still among the
        // changes counted below.
        rig.loop.RunFor(1s);
    }

    // Counts over the line's whole history, since a later text may have replaced the warning by
    // now.
    const auto warnings = rig.form.Changes(2);
    const auto nWarnings = std::count_if(warnings.begin(), warnings.end(), [](const CRecordingForm::SLineChange& c) {
        return c.strText.starts_with("Run log not written: cannot make ");
    });
    EXPECT_EQ(nWarnings, 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.Path() / "state"));
}
