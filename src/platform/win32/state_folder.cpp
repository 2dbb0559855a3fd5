/*
 * Builds the zvk-updater path under LOCALAPPDATA; an unset or empty variable gives an empty path.
 */
#include "platform/state_folder.h"

#include <cstdlib>

std::filesystem::path UserStateFolder()
{
    if (const wchar_t* szLocal = ::_wgetenv(L"LOCALAPPDATA"); szLocal && szLocal[0] != L'\0')
        return std::filesystem::path(szLocal) / "zvk-updater";
    return {};
}
