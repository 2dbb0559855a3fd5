#pragma once

#include "platform/settings.h"

#include <QSettings>

#include <filesystem>

// The settings in QSettings' native place for the user: on Linux
// ~/.config/ZVK700 updater/zvk-updater.conf (or under $XDG_CONFIG_HOME).
class CQtSettings final : public CSettings {
public:
    CQtSettings();
    // In a file of that path, in the native place's format.
    explicit CQtSettings(const std::filesystem::path& file);

    std::optional<std::string> Read(std::string_view strKey) const override;
    bool Write(std::string_view strKey, std::string_view strValue) override;
    void Remove(std::string_view strKey) override;

private:
    mutable QSettings m_settings;
};
