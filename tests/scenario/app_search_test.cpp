// Finding the module as a person lives it: switched on late, restarted from
// normal mode, held by another program for a while, plugged in while the
// program waits. Whenever it becomes ready, Update is offered within seconds.

#include "app_rig.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr const char* kConnecting = "Connecting ZVK700 ...";

// A module behind a listed port pair that only hears while it is switched on.
class CSwitchedModule final : public CVirtualDevice {
public:
    explicit CSwitchedModule(CModuleEmulator& module) : m_module(module) {}
    void Attach(CVirtualDeviceLink& link) override { m_module.Attach(link); }
    void OnMessage(std::span<const std::uint8_t> message) override
    {
        if (m_bOn)
            m_module.OnMessage(message);
    }
    std::atomic<bool> m_bOn{false};

private:
    CModuleEmulator& m_module;
};

bool IsReady(CAppRig& rig)
{
    return rig.form.astrLines[0] == "Ver 1.20 --> 1.30" && rig.form.bUpdate;
}

}  // namespace

TEST(AppSearch, AModuleSwitchedOnAtAnyTimeIsOfferedUpdateWithinFifteenSeconds)
{
    // Within the first minute, and later when the silent pairs are asked less often.
    for (const std::chrono::seconds switchedOn : {3s, 17s, 40s, 65s, 127s, 300s}) {
        SCOPED_TRACE(switchedOn.count());
        CAppRig rig;
        // A pair where nothing ever answers is listed first, as Midi Through is.
        rig.backend.Plug("Midi Through Port-0");
        CModuleEmulator module;
        CSwitchedModule device(module);
        rig.backend.Plug(CAppRig::kModulePort, device, {.latency = 2ms});
        ASSERT_TRUE(rig.Start());

        rig.loop.RunFor(switchedOn);
        EXPECT_FALSE(rig.form.bUpdate);
        device.m_bOn = true;
        ASSERT_TRUE(rig.loop.RunUntil([&] { return IsReady(rig); }, 15s));
        EXPECT_FALSE(rig.form.Showed(0, "Ver  --> 1.30")) << "no version line before the version is read";
        ASSERT_TRUE(rig.PressUpdateAndRun());
        EXPECT_EQ(rig.form.astrLines[1], "Completed.");
        EXPECT_TRUE(module.Violations().empty());
    }
}

TEST(AppSearch, APortHeldByAnotherProgramIsNamedAndTheModuleIsFoundWhenItIsLetGo)
{
    CAppRig rig;
    rig.PlugModule();
    rig.Port(CAppRig::kModulePort).SetHeld(true);
    ASSERT_TRUE(rig.Start());
    rig.loop.RunFor(20s);

    EXPECT_EQ(rig.form.astrLines[2], "ZVK700 MIDI 1 is in use by another program.");
    EXPECT_EQ(rig.form.astrLines[0], "ZVK700 not found.");
    std::size_t nConnecting = 0;
    for (const auto& change : rig.form.Changes(0))
        nConnecting += change.strText == kConnecting ? 1 : 0;
    EXPECT_EQ(nConnecting, 1u) << "the connecting text is not shown again and again";
    EXPECT_FALSE(rig.form.bUpdate);

    rig.Port(CAppRig::kModulePort).SetHeld(false);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return IsReady(rig); }, 2s));
    EXPECT_EQ(rig.form.astrLines[2], "") << "the note went with the other program";
}

TEST(AppSearch, AModulePluggedInWhileIdleIsOfferedUpdateWithinThreeSeconds)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule();
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    rig.Port(CAppRig::kModulePort).Unplug();
    rig.loop.RunFor(30s);
    EXPECT_FALSE(rig.form.bUpdate);

    rig.Replug(module);
    const auto plugged = rig.loop.Now();
    ASSERT_TRUE(rig.loop.RunUntil([&] { return IsReady(rig); }, 10s));
    EXPECT_LE(rig.loop.Now() - plugged, 3s);
}

TEST(AppSearch, AModuleWhoseVersionCannotBeReadIsAskedAgainBeforeUpdateIsOffered)
{
    CAppRig rig;
    // The check pass reads the voice area's stamp, then the program area's: the second goes unanswered.
    CModuleEmulator& module =
        rig.PlugModule(CAppRig::kModulePort, {}, {.aNoReply = {{.eKind = ERequestKind::Upload, .nNth = 2}}});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.loop.RunUntil([&] { return module.RequestCount(ERequestKind::Upload) == 2; }, 3s));
    // While the version is unknown, Update is not offered beside the connecting text.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.Doc().LastRun().Ended(); }, 10s));
    EXPECT_FALSE(rig.form.bUpdate);
    EXPECT_EQ(rig.form.astrLines[0], kConnecting);

    ASSERT_TRUE(rig.loop.RunUntil([&] { return IsReady(rig); }, 10s));
    EXPECT_GE(module.RequestCount(ERequestKind::Upload), 4u) << "a second check pass read both stamps";
    EXPECT_EQ(rig.form.nUpdateEnables, 1) << "Update was first offered beside the version";
    for (const auto& change : rig.form.Changes(0))
        EXPECT_FALSE(change.strText.starts_with("Ver ") && change.strText != "Ver 1.20 --> 1.30") << change.strText;
}
