#pragma once

// What every store of the user's settings must do, checked the same way for
// each: a value written is read back by the next start of the program
// exactly as written, and is gone once removed.

#include "platform/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The store under test: opened as this run of the program does, and as the
// next start of the program would find it, from what was kept outside the
// program.
struct SSettingsStore {
    std::function<std::unique_ptr<CSettings>()> open;
    std::function<std::unique_ptr<CSettings>()> openAfterRestart;
};

inline void ExpectValuesSurviveARestart(const SSettingsStore& store)
{
    // Port names as systems give them, and texts a store might take for its own syntax.
    const std::string astrValues[] = {
        "USB MIDI Interface",
        "ZVK700 MIDI 1",
        "",
        "  leading and trailing spaces  ",
        "Ünïcödé MIDI ✓",
        "a=b; \"c\" [d] #e \\f\\ /g, h",
        std::string(1000, 'x'),
    };
    for (const std::string& strValue : astrValues) {
        SCOPED_TRACE(strValue);
        ASSERT_TRUE(store.open()->Write("input", strValue));
        EXPECT_EQ(store.openAfterRestart()->Read("input"), std::optional(strValue));
    }
}

inline void ExpectKeysAreSeparateAndRemovable(const SSettingsStore& store)
{
    const std::unique_ptr<CSettings> pSettings = store.open();
    EXPECT_EQ(pSettings->Read("input"), std::nullopt);
    ASSERT_TRUE(pSettings->Write("input", "USB MIDI Interface"));
    ASSERT_TRUE(pSettings->Write("output", "USB MIDI Interface MIDI OUT"));
    ASSERT_TRUE(pSettings->Write("input", "ZVK700 MIDI 1"));

    pSettings->Remove("input");
    EXPECT_EQ(pSettings->Read("input"), std::nullopt);
    EXPECT_EQ(store.openAfterRestart()->Read("input"), std::nullopt);
    EXPECT_EQ(store.openAfterRestart()->Read("output"), std::optional<std::string>("USB MIDI Interface MIDI OUT"));
    // Removing what is not there is no error.
    pSettings->Remove("input");
    pSettings->Remove("never written");
    EXPECT_EQ(store.openAfterRestart()->Read("output"), std::optional<std::string>("USB MIDI Interface MIDI OUT"));
}
