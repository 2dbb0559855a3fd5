#include "platform/make_folders.h"

#include "platform/win32/system_error_text.h"

#include <windows.h>

#include <system_error>

namespace {

bool IsFolder(DWORD nAttributes)
{
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's error for the first folder that could not be made.
DWORD MakeFolder(const std::filesystem::path& folder)
{
    const DWORD nAttributes = ::GetFileAttributesW(folder.c_str());
    if (IsFolder(nAttributes))
        return ERROR_SUCCESS;
    // A drive's or a share's root cannot be made: the system's word for why
    // it is not there is the answer (a drive that is not there ends here).
    if (!folder.has_relative_path())
        return nAttributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY;
    if (::CreateDirectoryW(folder.c_str(), nullptr))
        return ERROR_SUCCESS;
    DWORD nError = ::GetLastError();
    // The folder above is missing too (for a drive that is not there, Wine
    // says the file is not found).
    if (nError == ERROR_PATH_NOT_FOUND || nError == ERROR_FILE_NOT_FOUND) {
        nError = MakeFolder(folder.parent_path());
        if (nError != ERROR_SUCCESS)
            return nError;
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return ERROR_SUCCESS;
        nError = ::GetLastError();
    }
    // Made meanwhile by someone else.
    if (nError == ERROR_ALREADY_EXISTS && IsFolder(::GetFileAttributesW(folder.c_str())))
        return ERROR_SUCCESS;
    return nError;
}

}  // namespace

std::optional<std::string> MakeFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(folder, error);
    if (error)
        whole = folder;
    whole = whole.lexically_normal();
    // A name that ends in a separator names the folder before it.
    if (!whole.has_filename() && whole.has_relative_path())
        whole = whole.parent_path();
    const DWORD nError = MakeFolder(whole);
    if (nError == ERROR_SUCCESS)
        return std::nullopt;
    return SystemErrorText(nError);
}
