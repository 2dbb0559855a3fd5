#pragma once

#include "platform/settings.h"

// The user's settings in the page's local storage, which the browser keeps
// for this site between visits. A browser that keeps nothing (storage turned
// off, a private window ending) forgets them; nothing else changes.
class CLocalStorageSettings final : public CSettings {
public:
    std::optional<std::string> Read(std::string_view strKey) const override;
    bool Write(std::string_view strKey, std::string_view strValue) override;
    void Remove(std::string_view strKey) override;
};
