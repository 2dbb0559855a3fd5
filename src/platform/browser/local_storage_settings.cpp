/*
 * Keeps settings as prefixed localStorage entries through small script functions. Each method
 * first copies its key into a std::string, because a string_view need not end in the zero that
 * UTF8ToString looks for. Exceptions from the browser are caught in the script, so a failed read
 * looks like a missing key and a failed write returns false.
 */
#include "platform/browser/local_storage_settings.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

// Keys carry the program's prefix: the site's storage may hold other pages' keys.
EM_JS(char*, zvk_storage_read, (const char* szKey), {
    try {
        const value = localStorage.getItem('zvk-updater.' + UTF8ToString(szKey));
        if (value === null)
            return 0;
        // Counted in UTF-8 bytes plus the terminator, not in characters: "é" needs 3.
        const nSize = lengthBytesUTF8(value) + 1;
        const pValue = _malloc(nSize);
        stringToUTF8(value, pValue, nSize);
        return pValue;
    } catch (error) {
        return 0;
    }
});

EM_JS(int, zvk_storage_write, (const char* szKey, const char* szValue), {
    try {
        localStorage.setItem('zvk-updater.' + UTF8ToString(szKey), UTF8ToString(szValue));
        return 1;
    } catch (error) {
        return 0;
    }
});

EM_JS(void, zvk_storage_remove, (const char* szKey), {
    try {
        localStorage.removeItem('zvk-updater.' + UTF8ToString(szKey));
    } catch (error) {
    }
});

std::optional<std::string> CLocalStorageSettings::Read(std::string_view strKey) const
{
    // The script's copy comes from malloc, so it is released with free. A stored empty string
    // still gives a non-null pointer and stays distinct from a missing key.
    const std::unique_ptr<char, decltype(&std::free)> pValue(zvk_storage_read(std::string(strKey).c_str()),
                                                             &std::free);
    if (!pValue)
        return std::nullopt;
    return std::string(pValue.get());
}

bool CLocalStorageSettings::Write(std::string_view strKey, std::string_view strValue)
{
    return zvk_storage_write(std::string(strKey).c_str(), std::string(strValue).c_str()) != 0;
}

void CLocalStorageSettings::Remove(std::string_view strKey)
{
    zvk_storage_remove(std::string(strKey).c_str());
}
