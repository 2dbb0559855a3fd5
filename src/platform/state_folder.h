#pragma once

#include <filesystem>

// The folder where the updater keeps what it leaves behind for the user, the
// logs of its runs: $XDG_STATE_HOME/zvk-updater or ~/.local/state/zvk-updater,
// on Windows %LOCALAPPDATA%\zvk-updater. Only the name is worked out here; the
// folder is made by whoever writes into it. Empty when the environment names
// no such place.
std::filesystem::path UserStateFolder();
