#include "platform/state_folder.h"

#include <cstdlib>

std::filesystem::path UserStateFolder()
{
    // Relative paths in these variables are invalid and ignored.
    if (const char* szState = std::getenv("XDG_STATE_HOME"); szState && szState[0] == '/')
        return std::filesystem::path(szState) / "zvk-updater";
    if (const char* szHome = std::getenv("HOME"); szHome && szHome[0] == '/')
        return std::filesystem::path(szHome) / ".local" / "state" / "zvk-updater";
    return {};
}
