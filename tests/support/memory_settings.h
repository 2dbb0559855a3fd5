/*
 * Holds settings in a public map, so that a test can fill it beforehand and inspect it afterwards
 * without going through the interface.
 */
#pragma once

#include "platform/settings.h"

#include <map>
#include <string>

// Settings kept in memory, as a test's user had them.
class CMemorySettings final : public CSettings {
public:
    std::optional<std::string> Read(std::string_view strKey) const override
    {
        // A missing key gives nullopt, which keeps it distinct from a key stored with an empty
        // value.
        const auto it = values.find(std::string(strKey));
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool Write(std::string_view strKey, std::string_view strValue) override
    {
        values[std::string(strKey)] = strValue;
        return true;
    }
    void Remove(std::string_view strKey) override { values.erase(std::string(strKey)); }

    std::map<std::string, std::string> values;
};
