// The user's settings on Linux, in QSettings' files.

#include "platform/qt/qt_settings.h"
#include "settings_store_checks.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// QSettings keeps the files a process has open in memory, whatever object
// reads them: what the next start finds is read from a copy of the file
// under a name this process has never opened.
class QtSettings : public ::testing::Test {
protected:
    SSettingsStore InFile()
    {
        const auto file = m_directory.Path() / "zvk-updater.conf";
        return {.open = [file] { return std::make_unique<CQtSettings>(file); },
                .openAfterRestart = [this, file] {
                    const auto copy = m_directory.Path() / ("restart-" + std::to_string(++m_nRestarts) + ".conf");
                    std::error_code error;
                    std::filesystem::copy_file(file, copy, error);
                    return std::make_unique<CQtSettings>(copy);
                }};
    }

    CTempDirectory m_directory;
    int m_nRestarts = 0;
};


TEST_F(QtSettings, ValuesSurviveARestart)
{
    ExpectValuesSurviveARestart(InFile());
}

TEST_F(QtSettings, KeysAreSeparateAndRemovable)
{
    ExpectKeysAreSeparateAndRemovable(InFile());
}

// Where a person or their backup finds them: the updater's own folder in the
// user's configuration folder.
TEST_F(QtSettings, TheProgramKeepsThemInTheUsersConfigurationFolder)
{
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_directory.Path().string()));
    {
        CQtSettings settings;
        ASSERT_TRUE(settings.Write("input", "USB MIDI Interface"));
    }
    qputenv("XDG_CONFIG_HOME", oldHome);
    const auto file = m_directory.Path() / "ZVK700 updater" / "zvk-updater.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream stream(file);
    const std::string strText((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_NE(strText.find("input=USB MIDI Interface"), std::string::npos) << strText;
}

TEST_F(QtSettings, AFileThatCannotBeWrittenIsTold)
{
    // A folder where the file should be: no file can be made there, not even by root.
    const auto blocked = m_directory.Path() / "blocked.conf";
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(CQtSettings(blocked).Write("input", "USB MIDI Interface"));
}
