#include "platform/win32/registry_settings.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace {

struct SKeyCloser {
    void operator()(HKEY hKey) const { ::RegCloseKey(hKey); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, SKeyCloser>;

}  // namespace

// The values are the program's own texts, port names among them as the
// system's ANSI functions give them: the ANSI registry functions keep them
// byte for byte, in any language.
CRegistrySettings::CRegistrySettings(std::string_view strKey) : m_strKey(strKey) {}

std::optional<std::string> CRegistrySettings::Read(std::string_view strKey) const
{
    const std::string strName(strKey);
    // The value may grow between asking its size and reading it: ask again.
    for (;;) {
        DWORD nBytes = 0;
        if (::RegGetValueA(HKEY_CURRENT_USER, m_strKey.c_str(), strName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                           &nBytes) != ERROR_SUCCESS)
            return std::nullopt;
        std::string strValue(nBytes, '\0');
        const LSTATUS nStatus = ::RegGetValueA(HKEY_CURRENT_USER, m_strKey.c_str(), strName.c_str(), RRF_RT_REG_SZ,
                                               nullptr, strValue.data(), &nBytes);
        if (nStatus == ERROR_MORE_DATA)
            continue;
        if (nStatus != ERROR_SUCCESS)
            return std::nullopt;
        // The size read counts the terminating null.
        strValue.resize(nBytes);
        while (!strValue.empty() && strValue.back() == '\0')
            strValue.pop_back();
        return strValue;
    }
}

bool CRegistrySettings::Write(std::string_view strKey, std::string_view strValue)
{
    HKEY hKey = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, m_strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    const KeyPtr pKey(hKey);
    const std::string strData(strValue);
    return ::RegSetValueExA(pKey.get(), std::string(strKey).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(strData.c_str()),
                            static_cast<DWORD>(strData.size() + 1)) == ERROR_SUCCESS;
}

void CRegistrySettings::Remove(std::string_view strKey)
{
    HKEY hKey = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, m_strKey.c_str(), 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return;
    const KeyPtr pKey(hKey);
    ::RegDeleteValueA(pKey.get(), std::string(strKey).c_str());
}
