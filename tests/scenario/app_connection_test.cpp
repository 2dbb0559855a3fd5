/*
 * Runs the whole application against virtual MIDI ports and checks how it finds the module: which
 * input and output are paired, how often silent ports are asked, and what the three text lines say
 * meanwhile. Each test plugs its ports before starting the rig, because their order decides the
 * port indices and the order of the search. It then advances the rig's loop by set times or until
 * a condition holds, and reads the form, the view's counters and the requests the emulated module
 * received.
 */
#include "app_rig.h"
#include "split_device.h"

#include <gtest/gtest.h>

#include <algorithm>


TEST(AppConnection, CrossedInterfacesArePairedByNameAndTheSilentOneIsGivenUpAfterTenPolls)
{
    CModuleEmulator module;
    // One module is reached through two one-way halves, so its input and output can stand at
    // different places in the two port lists.
    CSplitDevice split(module);
    CAppRig rig;
    // Inputs: A, B. Outputs: B, A. The module is behind B.
    rig.backend.Plug("A", {.bOutput = false});
    rig.backend.Plug("B", split.output, {.latency = 2ms, .bInput = false});
    rig.backend.Plug("B", split.input, {.latency = 2ms, .bOutput = false});
    CVirtualPort& outA = rig.backend.Plug("A", {.bInput = false});
    ASSERT_TRUE(rig.Start());

    // Indices count within each direction: A is input 0 but output 1, because B's output was
    // plugged first.
    EXPECT_EQ(rig.Doc().Midi().m_nInPort, 0);
    EXPECT_EQ(rig.Doc().Midi().m_nOutPort, 1) << "A's input is paired with A's output";

    // Polling starts at 1 s; the tenth unanswered poll, at 2 s, gives A up.
    rig.loop.RunFor(1950ms);
    EXPECT_EQ(rig.Doc().Midi().m_nInPort, 0);
    // Ten polls between 1 s and 2 s are one every 100 ms, so at 1.95 s nine have gone unanswered
    // and the pair must still be A's.
    EXPECT_EQ(rig.View().m_nRetryTicks, 9u);
    rig.loop.RunFor(50ms);
    EXPECT_EQ(rig.FormCommands().Count(Cmd::SearchPorts), 1);
    // Both indices move together: B is input 1 and output 0, the mirror image of A's pair.
    EXPECT_EQ(rig.Doc().Midi().m_nInPort, 1);
    EXPECT_EQ(rig.Doc().Midi().m_nOutPort, 0);
    EXPECT_FALSE(outA.Received().empty()) << "A was asked for its model name";

    ASSERT_TRUE(rig.RunUntilReady());
    EXPECT_EQ(rig.View().m_nSearches, 2u);
    EXPECT_TRUE(module.Violations().empty());
}

TEST(AppConnection, SilentPortsWhoseNamesShareNothingAreAskedButNeverPairedAndNotFoundRepeatsEveryEightSeconds)
{
    CAppRig rig;
    rig.backend.Plug("Keyboard", {.bOutput = false});
    CVirtualPort& out = rig.backend.Plug("Synth", {.bInput = false});
    ASSERT_TRUE(rig.Start());
    rig.loop.RunFor(26s);

    // Only the questions that an answer would pair them by.
    const std::vector<CBytes> questions{BuildModelNameRequest(), BuildIdentityRequest()};
    EXPECT_FALSE(out.Received().empty());
    for (const auto& message : out.Received())
        EXPECT_NE(std::find(questions.begin(), questions.end(), CBytes(message.begin(), message.end())), questions.end());
    // Two questions a round and at most 27 rounds, from 0 s to 26 s, make 54 messages.
    EXPECT_LE(out.Received().size(), 2u * 27u) << "no more often than once a second";
    // The counter stays at zero because the two ports never become a pair to search.
    EXPECT_EQ(rig.View().m_nSearches, 0u);
    EXPECT_EQ(rig.EngineCommands().Count(Cmd::RequestModelName), 0);
    EXPECT_FALSE(rig.form.bUpdate);
    std::vector<std::pair<std::string, std::chrono::milliseconds>> notFound;
    // The connecting text comes back between the reports, so it is filtered out and only the times
    // of the other texts are compared.
    for (const auto& change : rig.form.Changes(0)) {
        if (change.strText != "Connecting ZVK700 ...")
            notFound.emplace_back(change.strText, change.at);
    }
    // The first report comes at 9 s and the next ones 8 s apart; a fourth would be due at 33 s,
    // after the 26 s run.
    const std::vector<std::pair<std::string, std::chrono::milliseconds>> expected{
        {"ZVK700 not found.", 9000ms},
        {"ZVK700 not found.", 17000ms},
        {"ZVK700 not found.", 25000ms},
    };
    EXPECT_EQ(notFound, expected);
}

TEST(AppConnection, ManySilentPairsAreEachAskedInTurnAndNoneMoreThanOnceInTenSecondsAfterAMinute)
{
    CAppRig rig;
    std::vector<CVirtualPort*> apOutputs;
    for (int i = 0; i < 11; ++i)
        apOutputs.push_back(&rig.backend.Plug("Silent " + std::to_string(i)));
    ASSERT_TRUE(rig.Start());
    rig.loop.RunFor(12s);
    EXPECT_EQ(rig.View().m_nSearches, 10u) << "one pair a second at first";
    rig.loop.RunFor(108s);
    for (CVirtualPort* pOutput : apOutputs)
        EXPECT_FALSE(pOutput->Received().empty()) << pOutput->Name() << " was asked";
    // Taking the difference from here leaves out the quick searches of the beginning.
    const std::uint32_t nAtTwoMinutes = rig.View().m_nSearches;
    rig.loop.RunFor(60s);
    const std::uint32_t nInAMinute = rig.View().m_nSearches - nAtTwoMinutes;
    // Eleven pairs asked every ten seconds give 66 searches a minute; asked every fifteen they
    // give 44.
    EXPECT_LE(nInAMinute, 11u * 6u) << "each pair at most every ten seconds";
    EXPECT_GE(nInAMinute, 11u * 4u) << "and at least every fifteen";
    EXPECT_EQ(rig.form.astrLines[0], "ZVK700 not found.");

    // An interface plugged in: the search starts over at the quick pace.
    rig.backend.Plug("Silent 11");
    // The reset has to be seen first: the old count is far above 3, so the next wait would
    // otherwise be met at once.
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_nSearches == 0; }, 1s));
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.View().m_nSearches >= 3; }, 6s));
}

TEST(AppConnection, AModuleInNormalModeKeepsItsRequestToBeStartedInUpdateMode)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {.eMode = EModuleMode::Normal});
    ASSERT_TRUE(rig.Start());
    const std::string strNormal = " Please start up in the update mode.";
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[0] == strNormal; }, 30s));
    EXPECT_EQ(module.RequestCount(ERequestKind::Identity), 1u) << "said on the first identity request";
    EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOn), 0u);
    // The moment the request appeared. If the last change of line one still bears this time 30 s
    // later, the text was not even rewritten with the same words.
    const auto at = rig.loop.Now();
    rig.loop.RunFor(30s);
    EXPECT_EQ(rig.form.astrLines[0], strNormal);
    EXPECT_EQ(rig.form.Changes(0).back().at, at) << "neither the not-found nor the connecting text replaces it";
    EXPECT_EQ(rig.form.astrLines[1], "");
    // Counts how often Update was enabled, so a brief offer in between would show too.
    EXPECT_EQ(rig.form.nUpdateEnables, 0);
    EXPECT_EQ(rig.Doc().m_nDeviceMode, 1);
    EXPECT_EQ(rig.View().m_bBusy, 0);
    EXPECT_FALSE(rig.form.Showed(1, "Update failed: no answer from the module")) << "no update ran";
}

TEST(AppConnection, AModuleReportingAnotherModelIsNeverOfferedAnUpdate)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule(CAppRig::kModulePort, {.strModelCode = "ZVK-SA"});
    ASSERT_TRUE(rig.Start());
    rig.loop.RunFor(30s);
    EXPECT_EQ(rig.form.nUpdateEnables, 0);
    EXPECT_EQ(rig.form.astrLines[0], "ZVK300 is not supported by this updater.");
    EXPECT_EQ(module.RequestCount(ERequestKind::UpdateModeOn), 0u) << "its mode is never switched";
    EXPECT_TRUE(module.Violations().empty());

    // Pressing Update anyway changes nothing.
    rig.loop.Post(Cmd::UpdateButton);
    // The command was posted straight to the loop, so it arrives although the button was never
    // enabled.
    rig.loop.RunFor(1s);
    EXPECT_EQ(rig.View().m_bBusy, 0);
    EXPECT_EQ(rig.Doc().m_bInstalling, 0);
}

TEST(AppConnection, AnInterfaceHeldByAnotherProgramIsPassedOverForTheModuleListedAfterIt)
{
    struct SCase {
        const char* szHeld;
        bool bInputHeld;
        bool bOutputHeld;
    };
    for (const SCase& held : {SCase{"input", true, false}, SCase{"output", false, true}, SCase{"both", true, true}}) {
        SCOPED_TRACE(held.szHeld);
        CAppRig rig;
        // Input and output are plugged separately under one name, so that either can be held while
        // the other stays free.
        rig.backend.Plug("Busy", {.bOutput = false}).SetHeld(held.bInputHeld);
        rig.backend.Plug("Busy", {.bInput = false}).SetHeld(held.bOutputHeld);
        CModuleEmulator& module = rig.PlugModule();
        ASSERT_TRUE(rig.Start());

        ASSERT_TRUE(rig.RunUntilReady(3s)) << "the module behind the second pair is found";
        // Busy is input 0 and the module's port input 1.
        EXPECT_EQ(rig.Doc().Midi().m_nInPort, 1);
        // One search for the held pair and one for the module's.
        EXPECT_EQ(rig.View().m_nSearches, 2u);

        ASSERT_TRUE(rig.PressUpdateAndRun());
        EXPECT_EQ(rig.form.astrLines[1], "Completed.");
        EXPECT_TRUE(module.Violations().empty());
    }
}

TEST(AppConnection, AModuleHeldByAnotherProgramIsFoundOnceItIsLetGo)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule();
    rig.Port(CAppRig::kModulePort).SetHeld(true);
    // An input without an output of its name, listed after the module.
    rig.backend.Plug("Keyboard", {.bOutput = false});
    ASSERT_TRUE(rig.Start());
    rig.loop.RunFor(10s);
    // While the port is held, no question reaches the module, so the search has to return to a
    // pair it already passed.
    EXPECT_EQ(module.RequestCount(ERequestKind::ModelName), 0u);
    EXPECT_EQ(rig.form.nUpdateEnables, 0);

    rig.Port(CAppRig::kModulePort).SetHeld(false);
    ASSERT_TRUE(rig.RunUntilReady(2s)) << "the search comes back to the module's pair";
}

TEST(AppConnection, ProgramsSendingIntoTheModulesPortAreNamedOnLineThreeUntilTheyAreClosed)
{
    CAppRig rig;
    CModuleEmulator& module = rig.PlugModule();
    CVirtualPort& port = rig.Port(CAppRig::kModulePort);
    port.SetWriters({"Midi Through"});
    ASSERT_TRUE(rig.Start());

    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.form.bUpdate; }, 10s));
    // Checked without running the loop further: the note must already be there at the moment
    // Update becomes available.
    EXPECT_EQ(rig.form.astrLines[2], "Close Midi Through: it is sending to the ZVK700.")
        << "named before Update is offered";

    port.SetWriters({"DAW", "Monitor", "Midi Through"});
    // A little over a second is enough for the note to follow a change of the writers.
    rig.loop.RunFor(1100ms);
    EXPECT_EQ(rig.form.astrLines[2], "Close DAW, Monitor and Midi Through: they are sending to the ZVK700.");
    port.SetWriters({});
    rig.loop.RunFor(1100ms);
    EXPECT_EQ(rig.form.astrLines[2], "");

    // The person decides: the update runs, and the note stays with it.
    port.SetWriters({"Midi Through"});
    ASSERT_TRUE(rig.PressUpdateAndRun());
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");
    EXPECT_EQ(rig.form.astrLines[2], "Close Midi Through: it is sending to the ZVK700.");
    EXPECT_TRUE(module.Violations().empty());
}

TEST(AppConnection, TheNoteOfAnUnconfirmedUpdateModeOffIsNotReplacedByTheProgramsSendingIntoThePort)
{
    CAppRig rig;
    // The check pass sends the first Update Mode Off and the update the second, so only the
    // update's own goes unanswered and the module still becomes ready.
    rig.PlugModule(CAppRig::kModulePort, {}, {.aNoReply = {{.eKind = ERequestKind::UpdateModeOff, .nNth = 2}}});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady());
    ASSERT_TRUE(rig.PressUpdateAndRun());
    // The writer appears only after the update has ended, when line three already holds the note,
    // and 30 s give it ample time to be replaced.
    rig.Port(CAppRig::kModulePort).SetWriters({"Midi Through"});
    rig.loop.RunFor(30s);

    EXPECT_EQ(rig.form.astrLines[2],
              "The ZVK700 did not confirm leaving update mode: switch it off and on to start the new firmware.");
}
