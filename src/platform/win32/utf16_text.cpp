/*
 * Converts UTF-16 to UTF-8 with two calls of WideCharToMultiByte, the first to measure and the
 * second to fill.
 */
#include "platform/win32/utf16_text.h"

#include <windows.h>

std::string Utf8Text(std::wstring_view strUtf16)
{
    // WideCharToMultiByte treats a length of zero as an error, so empty text returns before it.
    if (strUtf16.empty())
        return {};
    const int nSize = static_cast<int>(strUtf16.size());
    const int nBytes = ::WideCharToMultiByte(CP_UTF8, 0, strUtf16.data(), nSize, nullptr, 0, nullptr, nullptr);
    std::string strUtf8(static_cast<std::size_t>(nBytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, strUtf16.data(), nSize, strUtf8.data(), nBytes, nullptr, nullptr);
    return strUtf8;
}
