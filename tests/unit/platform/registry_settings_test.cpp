// The user's settings on Windows, in the registry under HKEY_CURRENT_USER.

#include "platform/win32/registry_settings.h"
#include "settings_store_checks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

namespace {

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

}  // namespace

TEST_F(RegistrySettings, ValuesSurviveARestart)
{
    ExpectValuesSurviveARestart(InKey());
}

TEST_F(RegistrySettings, KeysAreSeparateAndRemovable)
{
    ExpectKeysAreSeparateAndRemovable(InKey());
}

// Values are text a person can read and change in the registry editor:
// UTF-16 strings, read back in the program's UTF-8.
TEST_F(RegistrySettings, ValuesAreTheSystemsOwnStrings)
{
    CRegistrySettings settings(m_strKey);
    ASSERT_TRUE(settings.Write("input", "Ünï MIDI"));
    const std::wstring strKey(m_strKey.begin(), m_strKey.end());
    wchar_t szValue[64] = {};
    DWORD nType = 0;
    DWORD nBytes = sizeof szValue;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, strKey.c_str(), L"input", RRF_RT_ANY, &nType, szValue, &nBytes),
              ERROR_SUCCESS);
    EXPECT_EQ(nType, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(szValue), L"\u00dcn\u00ef MIDI");

    const std::wstring strEdited = L"\u00c9dit\u00e9 by hand";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, strKey.c_str(), L"output", REG_SZ, strEdited.c_str(),
                                static_cast<DWORD>((strEdited.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(settings.Read("output"), std::optional<std::string>("Édité by hand"));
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
