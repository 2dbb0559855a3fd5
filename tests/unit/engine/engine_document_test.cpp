/*
 * Checks how the engine document routes incoming SysEx messages and moves between its states. A
 * test puts the document into a waiting state, directly or with a posted command, passes a reply
 * to RouteSysEx and then runs the loop, since a routed reply queues a command whose handler runs
 * later. What happens to a reply depends mainly on m_nState, the wait in progress, with 18 for
 * idle; on m_nLinkState, which becomes 1 when the model name is asked and 2 when it is answered;
 * and on m_bInstalling.
 */
#include "script_doc.h"

#include "protocol/sysex_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace std::chrono_literals;

namespace {

// Stands in for the frame: lists the tick timer's commands.
class CFrameCommands final : public CCommandTarget {
public:
    std::vector<std::uint32_t> handled;
    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        // Returns false for other commands, which leaves them unclaimed and out of the list the
        // tests compare.
        if (nCommand != Cmd::StartTick && nCommand != Cmd::StopTick)
            return false;
        handled.push_back(nCommand);
        return true;
    }
};

}  // namespace

TEST(EngineDocument, StartsIdleWithItsControllerOnPortZero)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    EXPECT_EQ(doc.m_nState, 18);
    // 50 is no slot number and means that no file is in use.
    EXPECT_EQ(doc.m_nCurrentFile, 50);
    EXPECT_EQ(doc.m_bInstalling, 0);
    EXPECT_EQ(doc.m_nScriptSize, 0u);
    EXPECT_EQ(doc.m_nLinkState, 0);
    EXPECT_EQ(doc.Midi().m_nInPort, 0);
    EXPECT_EQ(doc.Midi().m_nOutPort, 0);
    for (const DataFile& file : doc.m_files)
        EXPECT_EQ(file.nSize, 0u);
}

TEST(EngineDocument, DestructionStopsTheTickTimer)
{
    CSimLoop loop;
    CFrameCommands frame;
    loop.SetTarget(CLoop::ETarget::Frame, &frame);
    { CScriptDoc doc(loop); }
    // The destructor only posts the stop, so the command reaches the frame, which outlives the
    // document, when the loop runs.
    loop.RunPending();
    EXPECT_EQ(frame.handled, (std::vector<std::uint32_t>{Cmd::StopTick}));
}

TEST(EngineDocument, ResetSessionReturnsTheJobToIdle)
{
    CSimLoop loop;
    CFrameCommands frame;
    loop.SetTarget(CLoop::ETarget::Frame, &frame);
    CScriptDoc doc(loop);
    // The fields are moved away from their idle values first, so the checks after the reset prove
    // a change.
    doc.m_nState = 6;
    doc.m_nTimeout = 4;
    doc.m_strKeyword = "k";
    doc.m_strScriptModel = "m";
    doc.m_nCurrentFile = 2;
    doc.m_bReadingVersion = 1;
    doc.m_bUploading = 1;
    doc.m_bInstalling = 1;
    doc.m_nLinkState = 2;

    doc.ResetSession();
    loop.RunPending();

    EXPECT_EQ(doc.m_nState, 18);
    EXPECT_EQ(doc.m_nTimeout, 0);
    EXPECT_TRUE(doc.m_strKeyword.empty());
    EXPECT_TRUE(doc.m_strScriptModel.empty());
    EXPECT_EQ(doc.m_nCurrentFile, 50);
    EXPECT_EQ(doc.m_bReadingVersion, 0);
    EXPECT_EQ(doc.m_bUploading, 0);
    EXPECT_EQ(doc.m_bInstalling, 0);
    EXPECT_EQ(doc.m_nLinkState, 2) << "the link state survives a reset";
    EXPECT_EQ(frame.handled, (std::vector<std::uint32_t>{Cmd::StopTick}));
}

TEST(EngineDocument, WithoutAMainWindowPostCommandReportsFailure)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    loop.SetMainWindow(false);
    EXPECT_FALSE(doc.PostCommand(Cmd::StepScript));
}

TEST(EngineDocument, ModelNameAfterPortSelectionStartsTheCheckPassAtOnce)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    // Asking for the model name sets the wait (state 1) and the link state together. Both must
    // stand before the reply is routed, or it is dropped.
    loop.Post(Cmd::RequestModelName);
    loop.RunPending();
    ASSERT_EQ(doc.m_nState, 1);
    ASSERT_EQ(doc.m_nLinkState, 1);

    doc.RouteSysEx(BuildModelNameReply("ZVK-SB"));
    loop.RunFor(10s);

    EXPECT_EQ(doc.m_nLinkState, 2);
    EXPECT_EQ(doc.m_strDeviceModel, "ZVK-SB");
    EXPECT_EQ(doc.m_strModelDisplay, "ZVK700");
    EXPECT_EQ(doc.Count(Cmd::ModelNameReceived), 1);
    EXPECT_EQ(doc.Count(Cmd::LoadScript), 0) << "the check pass loads the script directly";
    ASSERT_FALSE(doc.ops.empty());
    EXPECT_EQ(doc.ops.front(), "UpdateModeOn #3562 QED-BP");
}

TEST(EngineDocument, ModelNameDuringInstallStartLoadsTheScriptThroughItsCommands)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    // The model is already known and a check pass has begun. The start of the installation asks
    // for the name again, and with m_bInstalling set the reply leads through LoadScript and
    // BeginScript, not straight into a check pass.
    doc.m_nLinkState = 2;
    doc.BeginRun(ERunKind::CheckPass);
    loop.Post(Cmd::InstallStart);
    loop.RunPending();
    ASSERT_EQ(doc.m_bInstalling, 1);
    ASSERT_EQ(doc.m_nState, 1);

    doc.RouteSysEx(BuildModelNameReply("ZVK-SB"));
    loop.RunFor(10s);

    EXPECT_EQ(doc.Count(Cmd::ModelNameReceived), 1);
    EXPECT_EQ(doc.Count(Cmd::LoadScript), 1);
    EXPECT_EQ(doc.Count(Cmd::BeginScript), 1);
    // Seven operations mark the installation; the check pass of the embedded script has four.
    EXPECT_EQ(doc.ops.size(), 7u);
    EXPECT_EQ(doc.Count(Cmd::RunFinished), 1);
}

TEST(EngineDocument, AModelNameReplyWhileIdleStartsNothing)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    // The link state alone would let the reply in, but state 18 waits for nothing.
    doc.m_nLinkState = 1;
    doc.RouteSysEx(BuildModelNameReply("ZVK-SB"));
    loop.RunFor(10s);
    EXPECT_TRUE(doc.ops.empty());
    EXPECT_EQ(doc.m_nLinkState, 1);
}

TEST(EngineDocument, EveryReplyIsRoutedToItsCommandWhileItsWaitAsksForIt)
{
    // Each row holds group, operation, waiting state and expected command. Two replies serve two
    // waits each: Update Mode On for states 2 and 17, upload data for 13 and 16.
    const std::tuple<std::uint8_t, std::uint8_t, std::int32_t, std::uint32_t> replies[] = {
        {0x00, 0x00, 2, Cmd::UpdateModeOnReply}, {0x00, 0x00, 17, Cmd::UpdateModeOnReply},
        {0x00, 0x01, 9, Cmd::UpdateModeOffReply}, {0x01, 0x01, 4, Cmd::SelectDeviceReply},
        {0x01, 0x02, 5, Cmd::SelectBlockReply},   {0x03, 0x00, 6, Cmd::DownloadReply},
        {0x03, 0x01, 13, Cmd::UploadData},         {0x03, 0x01, 16, Cmd::UploadData},
        {0x04, 0x01, 7, Cmd::WriteBlockReply},    {0x04, 0x02, 8, Cmd::CheckSumReply},
        {0x05, 0x00, 3, Cmd::UpBaudrateReply},    {0x05, 0x01, 10, Cmd::BaudrateResetReply},
    };
    for (const auto& [nGroup, nOperation, nState, nCommand] : replies) {
        CSimLoop loop;
        CScriptDoc doc(loop);
        // Link state 1 lets replies in without an installation. With link state 0 and
        // m_bInstalling 0 they are ignored, as UpdateRepliesAreIgnoredOutsideARun shows.
        doc.m_nLinkState = 1;
        doc.m_nState = nState;
        doc.RouteSysEx(BuildResultReply(nGroup, nOperation, 0x01));
        loop.RunPending();
        ASSERT_FALSE(doc.commands.empty()) << std::hex << int(nGroup) << " " << int(nOperation);
        // Only the first command is compared, because its handler may post others.
        EXPECT_EQ(doc.commands.front(), nCommand) << std::hex << int(nGroup) << " " << int(nOperation);
        EXPECT_EQ(loop.Now(), 10ms) << "each routed reply pauses 10 ms";
    }
}

TEST(EngineDocument, RepliesNoWaitAsksForAreDropped)
{
    struct SCase {
        std::uint8_t nGroup, nOperation;
        std::int32_t nState;
    };
    const SCase cases[] = {
        {0x03, 0x01, 18},  // upload data while idle: a late reply after a timeout
        {0x03, 0x01, 6},   // upload data while a Download waits
        {0x04, 0x02, 7},   // a Check Sum reply while Write Block waits
        {0x00, 0x01, 16},  // the check pass's Update Mode Off, which nobody waits for
        {0x05, 0x03, 3},   // a reply the table routes to a notice only
    };
    for (const SCase& c : cases) {
        CSimLoop loop;
        CScriptDoc doc(loop);
        // The run is active, so a dropped reply can only be due to the state it arrives in.
        doc.m_bInstalling = 1;
        doc.m_nState = c.nState;
        doc.RouteSysEx(BuildResultReply(c.nGroup, c.nOperation, 0x01));
        loop.RunPending();
        EXPECT_TRUE(doc.commands.empty()) << std::hex << int(c.nGroup) << " " << int(c.nOperation);
        EXPECT_EQ(loop.Now(), 0ms) << "a dropped reply costs no pause";
    }
}

TEST(EngineDocument, ASecondReplyToTheSameWaitIsDropped)
{
    // The installation's version read does not look at its data: two replies
    // in one burst would each run the rest of the script.
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_bInstalling = 1;
    doc.m_nState = 13;
    doc.m_bReadingVersion = 1;
    doc.SetScript("UP_BAUDRATE\r\nRESET_BAUDRATE\r\n");
    const CBytes reply = BuildUploadReply(CBytes(18, 0x31));
    doc.RouteSysEx(reply);
    // Both replies arrive before the loop handles the first, so the wait must end when a reply is
    // routed, not when its command runs.
    doc.RouteSysEx(reply);
    loop.RunPending();
    EXPECT_EQ(doc.Count(Cmd::UploadData), 1);
    EXPECT_EQ(doc.Count(Cmd::TakeCheckVersion), 1);
    EXPECT_EQ(doc.ops, (std::vector<std::string>{"UpBaudrate", "ResetBaudrate"}));
    EXPECT_EQ(doc.Count(Cmd::RunFinished), 1) << "the script is read through once";
}

TEST(EngineDocument, UpdateRepliesAreIgnoredOutsideARun)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_nState = 4;
    doc.RouteSysEx(BuildResultReply(0x01, 0x01, 0x01));
    doc.m_nState = 1;
    doc.RouteSysEx(BuildModelNameReply("ZVK-SB"));
    loop.RunPending();
    EXPECT_TRUE(doc.commands.empty());
    EXPECT_TRUE(doc.m_strDeviceModel.empty());

    // The same reply in the same state is now taken: the difference is the active run.
    doc.m_bInstalling = 1;
    doc.m_nState = 4;
    doc.RouteSysEx(BuildResultReply(0x01, 0x01, 0x01));
    loop.RunPending();
    ASSERT_FALSE(doc.commands.empty());
    EXPECT_EQ(doc.commands.front(), Cmd::SelectDeviceReply);
}

TEST(EngineDocument, EachReplyHandlerReadsItsOwnReplyWhenSeveralArriveTogether)
{
    CSimLoop loop;
    CScriptDoc doc(loop);
    doc.m_bInstalling = 1;
    doc.m_nState = 4;  // waiting for Select Device
    // The refusal is routed first but handled only after the second reply has come in. If its
    // handler read the newest message, it would find a success without this text, and the status
    // would be wrong.
    doc.RouteSysEx(BuildResultReply(0x01, 0x01, 0x00, "Device Error"));
    doc.RouteSysEx(BuildResultReply(0x04, 0x01, 0x01));
    loop.RunPending();
    EXPECT_EQ(doc.m_strStatus, "Device Error");
}

TEST(EngineDocument, IdentityRepliesAreMatchedAgainstTheModelTable)
{
    struct SCase {
        std::array<std::uint8_t, 4> abIdentity;
        const char* szModel;
        const char* szDisplay;
        int nNormalMode;
    };
    // The third byte tells the two known models apart. Only the first brings the normal mode
    // notice; the second is found in the table too but must stay without one.
    const SCase cases[] = {
        {{0x00, 0x41, 0x4B, 0x06}, "ZVK-SB", "ZVK700", 1},
        {{0x00, 0x41, 0x48, 0x06}, "ZVK-SA", "ZVK300", 0},
        {{0x00, 0x41, 0x00, 0x00}, "", "", 0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "", "", 0},
    };
    for (const SCase& c : cases) {
        CSimLoop loop;
        CScriptDoc doc(loop);
        // The model name asked of a new pair went unanswered for its whole wait.
        loop.Post(Cmd::RequestModelName);
        // Ten ticks end the wait and bring the state back to 18, while the link state stays at 1:
        // asked but not answered.
        for (int nTick = 0; nTick < 10; ++nTick)
            loop.Post(Cmd::Tick);
        loop.RunPending();
        ASSERT_EQ(doc.m_nState, 18);
        doc.RouteSysEx(BuildIdentityReply(c.abIdentity));  // handled whatever the state
        loop.RunPending();
        EXPECT_EQ(doc.m_abIdentity, c.abIdentity);
        EXPECT_EQ(doc.m_strIdentModel, c.szModel);
        EXPECT_EQ(doc.m_strIdentDisplay, c.szDisplay);
        EXPECT_EQ(doc.Count(Cmd::NormalModeModule), c.nNormalMode) << c.szModel;
    }
}

TEST(EngineDocument, NormalModeIsToldOnlyOnceTheModelNameWentUnansweredForTheWholeWait)
{
    const std::array<std::uint8_t, 4> zvk700{0x00, 0x41, 0x4B, 0x06};
    // The identity reply while the model name is still asked: told when the wait ends.
    {
        CSimLoop loop;
        CScriptDoc doc(loop);
        loop.Post(Cmd::RequestModelName);
        loop.RunPending();
        doc.RouteSysEx(BuildIdentityReply(zvk700));
        // Nine ticks leave one of the ten to go, so the notice has to hold until the next one.
        for (int nTick = 0; nTick < 9; ++nTick)
            loop.Post(Cmd::Tick);
        loop.RunPending();
        EXPECT_EQ(doc.Count(Cmd::NormalModeModule), 0) << "the model reply may still come";
        loop.Post(Cmd::Tick);
        loop.RunPending();
        EXPECT_EQ(doc.Count(Cmd::NormalModeModule), 1);
    }
    // The model reply routed, its command still queued, when the identity
    // reply comes: a module in update mode.
    {
        CSimLoop loop;
        CScriptDoc doc(loop);
        loop.Post(Cmd::RequestModelName);
        loop.RunPending();
        // The loop does not run between the two replies, so the model reply must hold back the
        // notice from the moment it is routed, before its command is handled.
        doc.RouteSysEx(BuildModelNameReply("ZVK-SB"));
        doc.RouteSysEx(BuildIdentityReply(zvk700));
        loop.RunFor(10s);
        EXPECT_EQ(doc.Count(Cmd::NormalModeModule), 0);
        EXPECT_EQ(doc.m_strDeviceModel, "ZVK-SB");
        EXPECT_EQ(doc.LastRun().eKind, ERunKind::CheckPass);
    }
}

TEST(EngineDocument, AnIdentityReplyAfterTheModelNameWasAnsweredSaysNothingAboutTheMode)
{
    // A module in update mode answers the identity request too.
    for (const std::uint8_t nLinkState : {0, 2}) {
        CSimLoop loop;
        CScriptDoc doc(loop);
        doc.m_nLinkState = nLinkState;
        doc.RouteSysEx(BuildIdentityReply({0x00, 0x41, 0x4B, 0x06}));
        loop.RunPending();
        EXPECT_EQ(doc.m_strIdentModel, "ZVK-SB");
        EXPECT_EQ(doc.Count(Cmd::NormalModeModule), 0) << int{nLinkState};
    }
}

TEST(EngineDocument, AMemoryDumpIsWrittenToAFileNamedAfterItsAddresses)
{
    const auto dir = std::filesystem::temp_directory_path() / "zvk_dump_test";
    std::filesystem::create_directories(dir);
    // The dump is written to the current directory, so the test moves into a folder of its own and
    // remembers the way back.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    CSimLoop loop;
    CScriptDoc doc(loop);
    const CBytes data{0x31, 0x32, 0x33, 0x9A, 0xFF};
    // No loop run is needed here: the file is written while the message is routed. Its name has
    // both addresses as eight hexadecimal digits and a blank before .bin.
    doc.RouteSysEx(BuildMemoryDump(0x020BFFE6, 0x020BFFF7, data));

    {
        // Closed before the folder goes: Windows removes no open file.
        std::ifstream file("MemDump_020BFFE6_020BFFF7 .bin", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const CBytes written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, data);
    }

    // The old directory comes back first, as Windows cannot remove a folder that is the current
    // one of a running process.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
