/*
 * Checks in which file and order CLogWriter puts the text it is given, when that text can be read
 * back, and what a failure does to later calls. Text handed over may still be waiting, so the
 * tests look at the files only once the writer has been drained or destroyed.
 */
#include "app/log_writer.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Read as text: on Windows the lines end in CR LF.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(LogWriter, TextGoesIntoTheFileOpenWhenItWasHandedOverInTheOrderGiven)
{
    CTempDirectory temp;
    const auto first = temp.Path() / "logs" / "first.log";
    const auto second = temp.Path() / "second.log";
    std::filesystem::create_directory(temp.Path() / "logs");
    // This text must be gone at the end: opening with true starts the file afresh, while the later
    // opening with false appends, which puts 5 after 3.
    std::ofstream(first) << "an older run\n";
    {
        CLogWriter writer([](const std::string& strWhy) { ADD_FAILURE() << strWhy; });
        writer.Write("no file open: dropped\n");
        writer.Open(first, true);
        writer.Write("1\n");
        // Text may also come from a callable; it keeps its place between its neighbours.
        writer.Write([] { return std::string("2\n"); });
        writer.Write("3\n");
        writer.Open(second, true);
        writer.Write("4\n");
        writer.Close();
        writer.Write("closed: dropped\n");
        writer.Open(first, false);
        writer.Write([] { return std::string("5\n"); });
        // The end writes what was handed over before it.
    }
    EXPECT_EQ(FileText(first), "1\n2\n3\n5\n");
    EXPECT_EQ(FileText(second), "4\n");
}

TEST(LogWriter, DrainReturnsWithTheTextInTheFileThatIsStillOpen)
{
    CTempDirectory temp;
    // Neither folder exists yet, so opening the log has to create both.
    const auto path = temp.Path() / "new" / "folder" / "run.log";
    CLogWriter writer([](const std::string& strWhy) { ADD_FAILURE() << strWhy; });
    writer.Open(path, true);
    std::string strWritten;
    for (int n = 0; n < 3; ++n) {
        const std::string strLine = "line " + std::to_string(n) + "\n";
        writer.Write(strLine);
        strWritten += strLine;
        writer.Drain();
        EXPECT_EQ(FileText(path), strWritten);
    }
}

TEST(LogWriter, TheFirstFailureStopsAllWritingAndIsToldOnce)
{
    CTempDirectory temp;
    std::ofstream(temp.Path() / "file") << "not a folder";
    const auto good = temp.Path() / "good.log";
    std::vector<std::string> astrFailures;
    {
        // The callback writes into astrFailures, which is declared outside the block and so
        // outlives the writer; it is read only after the writer has ended.
        CLogWriter writer([&](const std::string& strWhy) { astrFailures.push_back(strWhy); });
        // The parent is a regular file, so no folder can be made there.
        writer.Open(temp.Path() / "file" / "run.log", true);
        writer.Write("lost\n");
        writer.Close();
        writer.Open(temp.Path() / "file" / "again.log", true);
        // This path could be opened, but the earlier failure still holds, so the file is never
        // created.
        writer.Open(good, true);
        writer.Write("after the failure\n");
        writer.Close();
    }
    ASSERT_EQ(astrFailures.size(), 1u);
    EXPECT_TRUE(astrFailures[0].starts_with("cannot make ")) << astrFailures[0];
    EXPECT_FALSE(std::filesystem::exists(good));
}
