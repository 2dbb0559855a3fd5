// The user's settings on Windows, in the registry under HKEY_CURRENT_USER.

#include "platform/win32/registry_settings.h"
#include "settings_store_checks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

// A key of the test's own beside the updater's, removed with its values afterwards.
class RegistrySettings : public ::testing::Test {
protected:
    static constexpr const char* kParent = "Software\\ZVK700 updater tests";

    RegistrySettings() : m_strKey(std::string(kParent) + "\\" + std::to_string(std::random_device()())) {}
    ~RegistrySettings() override
    {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, m_strKey.c_str());
        // Only once empty: another test may be using it.
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kParent);
    }

    // The registry is the system's: a new object reads what the next start would.
    SSettingsStore InKey()
    {
        const auto open = [this] { return std::make_unique<CRegistrySettings>(m_strKey); };
        return {.open = open, .openAfterRestart = open};
    }

    const std::string m_strKey;
};


TEST_F(RegistrySettings, ValuesSurviveARestart)
{
    ExpectValuesSurviveARestart(InKey());
}

TEST_F(RegistrySettings, KeysAreSeparateAndRemovable)
{
    ExpectKeysAreSeparateAndRemovable(InKey());
}

// Values are text a person can read and change in the registry editor. The
// program's texts are the system's ANSI strings, as port names come from it,
// and are kept byte for byte, whatever their letters.
TEST_F(RegistrySettings, ValuesAreTheSystemsOwnStrings)
{
    const auto ansi = [](const std::wstring& strWide) {
        const int nBytes = ::WideCharToMultiByte(CP_ACP, 0, strWide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string strAnsi(static_cast<std::size_t>(nBytes), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, strWide.c_str(), -1, strAnsi.data(), nBytes, nullptr, nullptr);
        strAnsi.pop_back();
        return strAnsi;
    };
    const auto wide = [](const std::string& strAnsi) {
        const int nChars = ::MultiByteToWideChar(CP_ACP, 0, strAnsi.c_str(), -1, nullptr, 0);
        std::wstring strWide(static_cast<std::size_t>(nChars), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, strAnsi.c_str(), -1, strWide.data(), nChars);
        strWide.pop_back();
        return strWide;
    };
    CRegistrySettings settings(m_strKey);
    const std::string strPort = ansi(L"\u00dcn\u00ef MIDI");
    ASSERT_TRUE(settings.Write("input", strPort));
    const std::wstring strKey(m_strKey.begin(), m_strKey.end());
    wchar_t szValue[64] = {};
    DWORD nType = 0;
    DWORD nBytes = sizeof szValue;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, strKey.c_str(), L"input", RRF_RT_ANY, &nType, szValue, &nBytes),
              ERROR_SUCCESS);
    EXPECT_EQ(nType, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(szValue), wide(strPort));
    EXPECT_EQ(settings.Read("input"), std::optional<std::string>(strPort));

    const std::wstring strEdited = L"\u00c9dit\u00e9 by hand";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, strKey.c_str(), L"output", REG_SZ, strEdited.c_str(),
                                static_cast<DWORD>((strEdited.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(settings.Read("output"), std::optional<std::string>(ansi(strEdited)));
}

// A value of another type (a person's mistake in the editor) is not a text.
TEST_F(RegistrySettings, AValueOfAnotherTypeIsNotRead)
{
    const std::wstring strKey(m_strKey.begin(), m_strKey.end());
    const DWORD nNumber = 7;
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, strKey.c_str(), L"input", REG_DWORD, &nNumber, sizeof nNumber),
              ERROR_SUCCESS);
    EXPECT_EQ(CRegistrySettings(m_strKey).Read("input"), std::nullopt);
}
