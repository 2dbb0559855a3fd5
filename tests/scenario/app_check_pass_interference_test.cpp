// Whatever happens while the check pass reads the module's versions (any of
// the frame's timers firing, the device list changing, a reply nobody asked
// for arriving), the module is sent nothing that writes, and it is never left
// in update mode without being told to leave it.

#include "app_rig.h"

#include <gtest/gtest.h>

namespace {

struct SInterference {
    std::string strName;
    std::function<void(CAppRig&)> apply;
};

std::vector<SInterference> Interferences()
{
    std::vector<SInterference> list;
    for (const int nTimer : {CMainFrame::kTickTimer, CMainFrame::kRestartTimer, CMainFrame::kDeviceChangeTimer,
                             CMainFrame::kPollTimer, CMainFrame::kSearchTimer, CMainFrame::kStartPollingTimer,
                             CMainFrame::kIdentifyTimer})
        list.push_back({"timer " + std::to_string(nTimer), [nTimer](CAppRig& rig) { rig.Frame().OnTimer(nTimer); }});
    list.push_back({"device-list change",
                    [](CAppRig& rig) { rig.loop.Post(CDeviceWatcher::kDeviceListChangedCommand); }});
    // Every reply the module can give, unasked, as if it came late or twice.
    const auto reply = [](std::string strName, CBytes message) {
        return SInterference{std::move(strName), [message](CAppRig& rig) {
                                 rig.Port(CAppRig::kModulePort).Send(message);
                             }};
    };
    list.push_back(reply("model name reply", BuildModelNameReply("ZVK-SB")));
    list.push_back(reply("identity reply", BuildIdentityReply({0x00, 0x41, 0x4B, 0x06})));
    // The program area's stamp, as the module sends it when asked.
    const CFlashMemory flash = CModuleEmulator().Flash();
    list.push_back(reply("upload reply", BuildUploadReply(flash.Content().subspan(kProgramStampAddress, 18))));
    const std::pair<std::uint8_t, std::uint8_t> resultReplies[] = {
        {0x00, 0x00}, {0x00, 0x01}, {0x01, 0x01}, {0x01, 0x02}, {0x03, 0x00},
        {0x04, 0x01}, {0x04, 0x02}, {0x05, 0x00}, {0x05, 0x01},
    };
    for (const auto& [nGroup, nOperation] : resultReplies) {
        for (const std::uint8_t nResult : {0x01, 0x00}) {
            list.push_back(reply("reply " + std::to_string(nGroup) + "/" + std::to_string(nOperation) +
                                     (nResult == 1 ? " ok" : " failed"),
                                 BuildResultReply(nGroup, nOperation, nResult, nResult == 1 ? "" : "Error")));
        }
    }
    return list;
}

bool CheckPassRuns(CAppRig& rig)
{
    const SRunRecord& run = rig.Doc().LastRun();
    return run.eKind == ERunKind::CheckPass && !run.Ended();
}

// The engine commands of one undisturbed check pass.
int CheckPassCommands()
{
    CAppRig rig;
    rig.PlugModule();
    EXPECT_TRUE(rig.Start());
    int nCommands = 0;
    rig.EngineCommands().AfterEach([&](std::uint32_t) { nCommands += CheckPassRuns(rig) ? 1 : 0; });
    EXPECT_TRUE(rig.RunUntilReady());
    return nCommands;
}

constexpr ERequestKind kWritingRequests[] = {ERequestKind::SelectDevice, ERequestKind::SelectBlock,
                                             ERequestKind::Download,     ERequestKind::WriteBlock,
                                             ERequestKind::CheckSum,     ERequestKind::UpBaudrate,
                                             ERequestKind::BaudrateReset};

}  // namespace

TEST(AppCheckPassInterference, NothingThatHappensDuringACheckPassWritesToTheModuleOrLeavesItInUpdateMode)
{
    const int nCommands = CheckPassCommands();
    ASSERT_GT(nCommands, 5);
    for (const SInterference& interference : Interferences()) {
        for (int nAfter = 1; nAfter <= nCommands; ++nAfter) {
            SCOPED_TRACE(interference.strName + " after engine command " + std::to_string(nAfter));
            CAppRig rig;
            CModuleEmulator& module = rig.PlugModule();
            ASSERT_TRUE(rig.Start());
            int nSeen = 0;
            bool bApplied = false;
            rig.EngineCommands().AfterEach([&](std::uint32_t) {
                if (!bApplied && CheckPassRuns(rig) && ++nSeen == nAfter) {
                    bApplied = true;
                    interference.apply(rig);
                }
            });
            // Long enough for a check pass interrupted at any point to be
            // followed by another one that completes.
            rig.loop.RunFor(20s);

            EXPECT_TRUE(bApplied);
            for (const ERequestKind eKind : kWritingRequests)
                EXPECT_EQ(module.RequestCount(eKind), 0u) << static_cast<int>(eKind);
            EXPECT_TRUE(module.Violations().empty()) << module.Violations().front();
            EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOff), module.RequestCount(ERequestKind::UpdateModeOn))
                << "every Update Mode On was followed by an Update Mode Off";
            EXPECT_EQ(rig.form.astrLines[0], "Ver 1.20 --> 1.30");
            EXPECT_TRUE(rig.form.bUpdate);
        }
    }
}
