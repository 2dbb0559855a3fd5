// What the search says and sends on its way to the module: a module in
// update mode is never told to start up in update mode nor called another
// model, whatever the order its answers arrive in; each module found is
// checked once; silent ports are asked less and less; a module whose
// versions cannot be read is asked a few times and then named.

#include "app_rig.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr const char* kNormalMode = " Please start up in the update mode.";
constexpr const char* kReady = "Ver 1.20 --> 1.30";

bool IsModelNameRequest(std::span<const std::uint8_t> message)
{
    return message.size() > 6 && message[1] == 0x43 && message[5] == 0x00 && message[6] == 0x02;
}

bool IsIdentityReply(std::span<const std::uint8_t> message)
{
    return message.size() > 4 && message[1] == 0x7E && message[3] == 0x06 && message[4] == 0x02;
}

// The module, missing its first model-name request (it was still starting
// up), and with its identity reply held back or sent ahead of its model reply.
class CLateAnsweringModule final : public CVirtualDevice, private CVirtualDeviceLink {
public:
    CLateAnsweringModule(CModuleEmulator& module, std::chrono::milliseconds identityDelay,
                         std::chrono::milliseconds modelDelay)
        : m_module(module), m_identityDelay(identityDelay), m_modelDelay(modelDelay)
    {
    }
    void Attach(CVirtualDeviceLink& link) override
    {
        m_pLink = &link;
        m_module.Attach(*this);
    }
    void OnMessage(std::span<const std::uint8_t> message) override
    {
        if (IsModelNameRequest(message) && !m_bMissedOne.exchange(true))
            return;
        m_module.OnMessage(message);
    }

private:
    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay) override
    {
        const bool bIdentity = IsIdentityReply(message);
        const bool bModel = message.size() > 6 && message[1] == 0x43 && message[5] == 0x00 && message[6] == 0x42;
        m_pLink->Send(std::move(message), extraDelay + (bIdentity ? m_identityDelay : bModel ? m_modelDelay : 0ms));
    }
    void Unplug() override { m_pLink->Unplug(); }

    CModuleEmulator& m_module;
    std::chrono::milliseconds m_identityDelay;
    std::chrono::milliseconds m_modelDelay;
    CVirtualDeviceLink* m_pLink = nullptr;
    std::atomic<bool> m_bMissedOne{false};
};

std::size_t FilesEndingIn(const std::filesystem::path& folder, const std::string& strEnd)
{
    std::size_t nFiles = 0;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            nFiles += entry.path().filename().string().ends_with(strEnd) ? 1 : 0;
    }
    return nFiles;
}

}  // namespace

TEST(AppSearchWords, AModuleInUpdateModeIsNeverCalledOtherwiseWhateverTheOrderOfItsAnswers)
{
    struct SOrder {
        const char* szName;
        std::chrono::milliseconds identityDelay, modelDelay;
    };
    const SOrder orders[] = {
        {"identity reply first", 0ms, 30ms},
        {"both in the same instant", 0ms, 0ms},
        {"model reply first", 30ms, 0ms},
    };
    for (const int nSilentPairs : {0, 1, 3, 6}) {
        for (const SOrder& order : orders) {
            SCOPED_TRACE(std::to_string(nSilentPairs) + " silent pairs first, " + order.szName);
            CTempDirectory state;
            CAppRig rig;
            rig.runLog.folder = state.Path() / "logs";
            for (int i = 0; i < nSilentPairs; ++i)
                rig.backend.Plug("Silent " + std::to_string(i));
            CModuleEmulator module;
            CLateAnsweringModule device(module, order.identityDelay, order.modelDelay);
            rig.backend.Plug(CAppRig::kModulePort, device, {.latency = 2ms});
            ASSERT_TRUE(rig.Start());
            ASSERT_TRUE(rig.RunUntilReady(20s));
            rig.loop.RunFor(3s);
            EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOn), 1u) << "one check pass for the module found";
            ASSERT_TRUE(rig.PressUpdateAndRun());
            EXPECT_EQ(rig.form.astrLines[1], "Completed.");
            rig.loop.RunFor(3s);

            for (const auto& change : rig.form.Changes(0)) {
                EXPECT_NE(change.strText, kNormalMode) << "at " << change.at.count() << " ms";
                EXPECT_FALSE(change.strText.ends_with(" is not supported by this updater."))
                    << change.strText << " at " << change.at.count() << " ms";
            }
            EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOn), 2u) << "the check pass and the installation";
            EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOff), 2u);
            EXPECT_TRUE(module.Violations().empty());
            rig.Stop();
            EXPECT_EQ(FilesEndingIn(rig.runLog.folder, "-check.log"), 1u);
            EXPECT_EQ(FilesEndingIn(rig.runLog.folder, "-install.log"), 1u);
        }
    }
}

TEST(AppSearchWords, AModuleInNormalModeIsToldOnlyOnceItsModelNameWentUnansweredForTheWholeWait)
{
    CAppRig rig;
    rig.backend.Plug("Midi Through Port-0");
    CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {.eMode = EModuleMode::Normal});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[0] == kNormalMode; }, 15s));
    // Asked from the moment the pair was selected, 80 ms after its search,
    // the model name has gone unanswered for ten ticks of 500 ms.
    const auto hinted = rig.form.Changes(0).back().at;
    EXPECT_GE(module.RequestCount(ERequestKind::ModelName), 10u);
    EXPECT_GT(hinted, 5s);

    // It stays told, and the module is asked again only every 15 s.
    const unsigned nAskedBefore = module.RequestCount(ERequestKind::Identity);
    rig.loop.RunFor(120s);
    for (const auto& change : rig.form.Changes(0)) {
        if (change.at > hinted) {
            EXPECT_EQ(change.strText, kNormalMode) << "at " << change.at.count() << " ms";
        }
    }
    EXPECT_LE(module.RequestCount(ERequestKind::Identity) - nAskedBefore, 9u);
    EXPECT_GE(module.RequestCount(ERequestKind::Identity) - nAskedBefore, 5u);
    EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOn), 0u);
    EXPECT_EQ(rig.form.nUpdateEnables, 0);

    // Restarted in update mode: found at its next turn.
    module.SetMode(EModuleMode::Update);
    const auto restarted = rig.loop.Now();
    ASSERT_TRUE(rig.RunUntilReady(25s));
    EXPECT_LE(rig.loop.Now() - restarted, 20s);
}

TEST(AppSearchWords, ASilentPortIsAskedLessAfterAMinuteAndAtOnceAgainAfterAPlugIn)
{
    CAppRig rig;
    CVirtualPort& silent = rig.backend.Plug("Midi Through Port-0");
    ASSERT_TRUE(rig.Start());
    // What the port was sent from program start until then.
    const auto sentUntil = [&](std::chrono::milliseconds until) {
        rig.loop.RunFor(until - rig.loop.Now());
        return silent.Received().size();
    };
    const std::size_t nFirstMinute = sentUntil(60s);
    const std::size_t nSecondMinute = sentUntil(120s) - nFirstMinute;
    const std::size_t nAfterTenMinutes = sentUntil(600s) - nFirstMinute - nSecondMinute;
    EXPECT_GE(nFirstMinute, 100u) << "asked at the quick pace at first";
    // One probe of one second every ten seconds: a request and two resends.
    EXPECT_LE(nSecondMinute, 6u * 4u);
    EXPECT_LE(nAfterTenMinutes, 8u * 6u * 4u);
    EXPECT_GE(nAfterTenMinutes, 8u * 5u * 3u) << "but still asked";

    // A module plugged in is found at the quick pace.
    rig.PlugModule();
    const auto plugged = rig.loop.Now();
    ASSERT_TRUE(rig.RunUntilReady(10s));
    EXPECT_LE(rig.loop.Now() - plugged, 3s);
}

TEST(AppSearchWords, AModuleWhoseVersionCannotBeReadIsAskedThreeTimesAndThenNamed)
{
    SFaultPlan neverRead;
    for (unsigned n = 1; n <= 20; ++n)
        neverRead.aNoReply.push_back({.eKind = ERequestKind::Upload, .nNth = n});
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {}, neverRead);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.loop.RunUntil(
        [&] { return rig.form.astrLines[0] == "ZVK700 answered, but its firmware version cannot be read."; }, 60s));
    rig.loop.RunFor(10min);
    EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOn), 3u);
    EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOff), 3u) << "each Update Mode On is undone";
    EXPECT_EQ(rig.form.astrLines[0], "ZVK700 answered, but its firmware version cannot be read.");
    EXPECT_FALSE(rig.form.bUpdate);
}
