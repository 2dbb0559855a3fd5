#pragma once

#include "platform/settings.h"

#include <string>

// The settings as string values of a key under HKEY_CURRENT_USER, the
// updater's own by default; the key is made on the first write.
class CRegistrySettings final : public CSettings {
public:
    static constexpr const char* kDefaultKey = "Software\\ZVK700 updater";

    explicit CRegistrySettings(std::string_view strKey = kDefaultKey);

    std::optional<std::string> Read(std::string_view strKey) const override;
    bool Write(std::string_view strKey, std::string_view strValue) override;
    void Remove(std::string_view strKey) override;

private:
    std::string m_strKey;
};
