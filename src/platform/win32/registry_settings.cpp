#include "platform/win32/registry_settings.h"

#include "platform/win32/utf16_text.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace {

struct SKeyCloser {
    void operator()(HKEY hKey) const { ::RegCloseKey(hKey); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, SKeyCloser>;

}  // namespace

CRegistrySettings::CRegistrySettings(std::string_view strKey) : m_strKey(Utf16Text(strKey)) {}

std::optional<std::string> CRegistrySettings::Read(std::string_view strKey) const
{
    const std::wstring strName = Utf16Text(strKey);
    // The value may grow between asking its size and reading it: ask again.
    for (;;) {
        DWORD nBytes = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, m_strKey.c_str(), strName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                           &nBytes) != ERROR_SUCCESS)
            return std::nullopt;
        std::wstring strValue(nBytes / sizeof(wchar_t), L'\0');
        const LSTATUS nStatus = ::RegGetValueW(HKEY_CURRENT_USER, m_strKey.c_str(), strName.c_str(), RRF_RT_REG_SZ,
                                               nullptr, strValue.data(), &nBytes);
        if (nStatus == ERROR_MORE_DATA)
            continue;
        if (nStatus != ERROR_SUCCESS)
            return std::nullopt;
        // The size read counts the terminating null.
        strValue.resize(nBytes / sizeof(wchar_t));
        while (!strValue.empty() && strValue.back() == L'\0')
            strValue.pop_back();
        return Utf8Text(strValue);
    }
}

bool CRegistrySettings::Write(std::string_view strKey, std::string_view strValue)
{
    HKEY hKey = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, m_strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    const KeyPtr pKey(hKey);
    const std::wstring strData = Utf16Text(strValue);
    const auto nBytes = static_cast<DWORD>((strData.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(pKey.get(), Utf16Text(strKey).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(strData.c_str()), nBytes) == ERROR_SUCCESS;
}

void CRegistrySettings::Remove(std::string_view strKey)
{
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, m_strKey.c_str(), 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return;
    const KeyPtr pKey(hKey);
    ::RegDeleteValueW(pKey.get(), Utf16Text(strKey).c_str());
}
