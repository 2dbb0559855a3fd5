#pragma once

#include <filesystem>
#include <string>

// A path as text for a person, in UTF-8: unlike path::string(), it cannot
// fail on Windows for a name the code page has no characters for.
inline std::string PathText(const std::filesystem::path& path)
{
    const std::u8string strText = path.u8string();
    return {strText.begin(), strText.end()};
}
