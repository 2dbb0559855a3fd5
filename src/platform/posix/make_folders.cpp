/*
 * Creates a folder path, judging by the error code because create_directories also returns false
 * for an existing folder.
 */
#include "platform/make_folders.h"

#include <system_error>

std::optional<std::string> MakeFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return error.message();
    return std::nullopt;
}
