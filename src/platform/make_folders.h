#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Makes the folder and every folder above it that is missing. Nothing when
// the folder is there afterwards, else the system's reason why it is not.
std::optional<std::string> MakeFolders(const std::filesystem::path& folder);
