#pragma once

#include <optional>
#include <string>
#include <string_view>

// The user's own settings of the updater, kept between starts: QSettings on
// Linux, the registry under HKEY_CURRENT_USER on Windows, memory in tests.
// Keys are plain names without separators.
class CSettings {
public:
    virtual ~CSettings() = default;

    // Nothing when the key was never written or cannot be read.
    virtual std::optional<std::string> Read(std::string_view strKey) const = 0;
    // False when the value could not be stored.
    virtual bool Write(std::string_view strKey, std::string_view strValue) = 0;
    virtual void Remove(std::string_view strKey) = 0;
};
