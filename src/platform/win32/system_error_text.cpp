/*
 * Turns a Windows error code into UTF-8 text through FormatMessageW, and falls back to the bare
 * number when the system has no words for it.
 */
#include "platform/win32/system_error_text.h"

#include "platform/win32/utf16_text.h"

#include <memory>

std::string SystemErrorText(DWORD nError)
{
    wchar_t* pszText = nullptr;
    const DWORD nLength =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, nError, 0, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER hands over memory that LocalFree must release; after a
    // failure the pointer is still null and nothing is freed.
    const std::unique_ptr<wchar_t, decltype(&::LocalFree)> pText(pszText, &::LocalFree);
    std::wstring strText(pszText ? pszText : L"", pszText ? nLength : 0);
    while (!strText.empty() && (strText.back() == L'\r' || strText.back() == L'\n' || strText.back() == L' '))
        strText.pop_back();
    if (strText.empty())
        return "system error " + std::to_string(nError);
    return Utf8Text(strText);
}
