#include "platform/text_file.h"

#include "platform/win32/system_error_text.h"

#include <windows.h>

namespace {

// Text files on Windows end their lines with CR LF.
std::string WithSystemLineEnds(std::string_view text)
{
    std::string strText;
    strText.reserve(text.size() + text.size() / 32);
    for (const char c : text) {
        if (c == '\n')
            strText += '\r';
        strText += c;
    }
    return strText;
}

}  // namespace

CTextFile::~CTextFile()
{
    Close();
}

std::optional<std::string> CTextFile::Open(const std::filesystem::path& file, EOpen eOpen)
{
    Close();
    // Appending: every write goes to the end, wherever another writer left it.
    const DWORD nAccess = eOpen == EOpen::Replace ? GENERIC_WRITE : FILE_APPEND_DATA | SYNCHRONIZE;
    const HANDLE hFile =
        ::CreateFileW(file.c_str(), nAccess, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      eOpen == EOpen::Replace ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return SystemErrorText(::GetLastError());
    m_hFile = hFile;
    return std::nullopt;
}

std::optional<std::string> CTextFile::Write(std::string_view text)
{
    const std::string strText = WithSystemLineEnds(text);
    DWORD nWritten = 0;
    DWORD nError = ERROR_SUCCESS;
    if (!::WriteFile(m_hFile, strText.data(), static_cast<DWORD>(strText.size()), &nWritten, nullptr))
        nError = ::GetLastError();
    else if (nWritten != strText.size())
        // A file on a disk takes all of it or fails; less is a full disk.
        nError = ERROR_DISK_FULL;
    if (nError != ERROR_SUCCESS) {
        Close();
        return SystemErrorText(nError);
    }
    return std::nullopt;
}

std::optional<std::string> CTextFile::Close()
{
    if (!m_hFile)
        return std::nullopt;
    const BOOL bClosed = ::CloseHandle(m_hFile);
    const DWORD nError = ::GetLastError();
    m_hFile = nullptr;
    if (!bClosed)
        return SystemErrorText(nError);
    return std::nullopt;
}

bool CTextFile::IsOpen() const
{
    return m_hFile != nullptr;
}
