/*
 * Checks CTextFile and MakeFolders against real files in a temporary directory. Results come back
 * as an optional text: nullopt means success, otherwise it holds the system's own wording of the
 * error. What was written is read back as raw bytes through BytesOf, and expected errors are built
 * with SystemsWords, so the same tests hold on Windows and elsewhere.
 */
#include "platform/make_folders.h"
#include "platform/text_file.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include "platform/win32/system_error_text.h"
#include <windows.h>
#else
#include <cerrno>
#include <system_error>
#endif

namespace {

// Binary mode keeps the line ends as they are on disk; text mode on Windows would turn "\r\n" into
// "\n" and hide the difference under test.
std::string BytesOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

#if defined(_WIN32)
constexpr std::string_view kLineEnd = "\r\n";
std::string SystemsWords(DWORD nError)
{
    return SystemErrorText(nError);
}
#else
constexpr std::string_view kLineEnd = "\n";
std::string SystemsWords(int nErrno)
{
    return std::system_category().message(nErrno);
}
#endif

}  // namespace

TEST(TextFile, LinesEndAsTheSystemsTextFilesEndThemAndAppendingKeepsWhatWasThere)
{
    CTempDirectory temp;
    const auto file = temp.Path() / "run.log";
    {
        CTextFile text;
        ASSERT_EQ(text.Open(file, CTextFile::EOpen::Replace), std::nullopt);
        // The first text stops in the middle of a line and the next one continues it, so a line
        // end may come only from a "\n" in the text, not from the end of a Write.
        EXPECT_EQ(text.Write("Started\nModule: "), std::nullopt);
        EXPECT_EQ(text.Write("ZVK700\n"), std::nullopt);
        EXPECT_EQ(text.Close(), std::nullopt);
        EXPECT_FALSE(text.IsOpen());
    }
    const std::string strEnd(kLineEnd);
    EXPECT_EQ(BytesOf(file), "Started" + strEnd + "Module: ZVK700" + strEnd);

    CTextFile text;
    ASSERT_EQ(text.Open(file, CTextFile::EOpen::Append), std::nullopt);
    EXPECT_EQ(text.Write("Run completed\n"), std::nullopt);
    text.Close();
    EXPECT_EQ(BytesOf(file), "Started" + strEnd + "Module: ZVK700" + strEnd + "Run completed" + strEnd);

    // Replace empties the file on opening, even when nothing is written afterwards.
    ASSERT_EQ(text.Open(file, CTextFile::EOpen::Replace), std::nullopt);
    text.Close();
    EXPECT_EQ(BytesOf(file), "");
}

TEST(TextFile, MakeFoldersMakesEveryMissingFolderAndTakesOnesThatAreThere)
{
    CTempDirectory temp;
    const auto folder = temp.Path() / "state" / "zvk-updater";
    EXPECT_EQ(MakeFolders(folder), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The second call finds the folder in place and must succeed just as the first did.
    EXPECT_EQ(MakeFolders(folder), std::nullopt);
    // Joining an empty last part leaves the path ending in a separator, which must not count as
    // one more folder to make.
    EXPECT_EQ(MakeFolders(temp.Path() / "made" / "with a trailing separator" / ""), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "made" / "with a trailing separator"));
}

// The reason is the one the system gives for what stood in the way.
TEST(TextFile, WhatCannotBeMadeOrWrittenIsToldInTheSystemsWords)
{
    CTempDirectory temp;
    std::ofstream(temp.Path() / "file") << "not a folder";

    CTextFile text;
    // The path is an existing folder, so it cannot be opened for writing.
    const auto folderAsFile = text.Open(temp.Path(), CTextFile::EOpen::Replace);
    EXPECT_FALSE(text.IsOpen());
    // A regular file stands where a parent folder is needed. It must be reported and, as checked
    // at the end, left in place.
    const auto throughFile = MakeFolders(temp.Path() / "file" / "zvk-updater");
#if defined(_WIN32)
    EXPECT_EQ(folderAsFile, SystemsWords(ERROR_ACCESS_DENIED));
    EXPECT_EQ(throughFile, SystemsWords(ERROR_ALREADY_EXISTS));
#else
    EXPECT_EQ(folderAsFile, SystemsWords(EISDIR));
    EXPECT_EQ(throughFile, SystemsWords(ENOTDIR));
#endif
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.Path() / "file"));
}

#if defined(_WIN32)
// A drive that is not there, as a mistyped or unplugged one.
TEST(TextFile, AFolderOnADriveThatIsNotThereIsToldAsTheSystemTellsIt)
{
    // Bit 0 stands for A, bit 1 for B and so on. The search goes down from Z to the first clear
    // bit: with Z taken and Y free it stops at Y. Reaching D counts as finding none.
    const DWORD nDrives = ::GetLogicalDrives();
    char cDrive = 'Z';
    while (cDrive > 'D' && (nDrives & (1u << (cDrive - 'A'))))
        --cDrive;
    ASSERT_GT(cDrive, 'D') << "every drive letter is taken";
    const std::filesystem::path folder = std::string(1, cDrive) + ":\\no\\such\\folder";
    // The expected reason comes from asking the system about the drive's root, not from a fixed
    // error code.
    const DWORD nAttributes = ::GetFileAttributesW((std::wstring(1, static_cast<wchar_t>(cDrive)) + L":\\").c_str());
    ASSERT_EQ(nAttributes, INVALID_FILE_ATTRIBUTES);
    // Read before further system calls can replace it.
    const DWORD nError = ::GetLastError();
    EXPECT_EQ(MakeFolders(folder), SystemsWords(nError));
}
#endif
