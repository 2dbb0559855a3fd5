// Finding the module behind ports named as systems name them: Windows' new
// and classic names, names cut at 31 characters, an input and an output that
// share nothing; and the ports a person chooses.

#include "app_rig.h"
#include "memory_settings.h"
#include "split_device.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace {

// Sends every message back: a thru port or a loopback.
class CEchoDevice final : public CVirtualDevice {
public:
    // Must come before the first message, since OnMessage uses the link without checking it.
    void Attach(CVirtualDeviceLink& link) override { m_pLink = &link; }
    void OnMessage(std::span<const std::uint8_t> message) override
    {
        m_pLink->Send(std::vector<std::uint8_t>(message.begin(), message.end()));
    }

private:
    // Not owned; null until Attach.
    CVirtualDeviceLink* m_pLink = nullptr;
};

struct SPortNames {
    std::string strIn;
    std::string strOut;
};

// The devices of one test, each behind an input and an output of its own names.
class CInterfaces {
public:
    // Keeps a reference to the rig, so it has to be declared after it: locals end in reverse
    // order, and the destructor below still needs the rig.
    explicit CInterfaces(CAppRig& rig) : m_rig(rig) {}
    // The program ends before the devices it talks to go: closing its ports
    // still delivers what is on its way to them.
    ~CInterfaces() { m_rig.Stop(); }
    // The backend's ports refer to the devices kept in this object, and the destructor stops the
    // rig, so there can be only one owner.
    CInterfaces(const CInterfaces&) = delete;
    CInterfaces& operator=(const CInterfaces&) = delete;

    // Two one-way ports with no device behind them: questions sent to the output are never
    // answered.
    void PlugSilent(const SPortNames& names)
    {
        m_rig.backend.Plug(names.strIn, {.bOutput = false});
        m_rig.backend.Plug(names.strOut, {.bInput = false});
    }
    void Plug(const SPortNames& names, CVirtualDevice& device)
    {
        // One device has to serve two separate ports, so the split gives each port its own end of
        // it.
        CSplitDevice& split = m_splits.emplace_back(device);
        m_rig.backend.Plug(names.strIn, split.input, {.latency = 2ms, .bOutput = false});
        m_rig.backend.Plug(names.strOut, split.output, {.latency = 2ms, .bInput = false});
    }
    void PlugEcho(const SPortNames& names) { Plug(names, m_echoes.emplace_back()); }

private:
    CAppRig& m_rig;
    // A deque, because adding at its end leaves the earlier elements where they are. The ports
    // plugged before refer to them, and a vector could move them.
    std::deque<CSplitDevice> m_splits;
    std::deque<CEchoDevice> m_echoes;
};

// The names of the ports the program has open.
SPortNames OpenPorts(CAppRig& rig)
{
    const CMMidiCtrl& midi = rig.Doc().Midi();
    // A port number the backend has no name for gives an empty string, which then fails the
    // comparison with the expected name.
    return {rig.backend.InputName(midi.m_nInPort).value_or(""), rig.backend.OutputName(midi.m_nOutPort).value_or("")};
}

// The space at the end is the 31st character. Two interfaces cut like this have the very same
// name, so only an answer tells them apart.
const std::string kCut31 = "USB MIDI Interface with a long ";  // as WinMM cuts a longer name

// One way of naming ports: the module's own names, a function that makes the names of interface k,
// and the module's place among them.
struct SNamingCase {
    const char* szWhat;
    SPortNames module;
    // The names of the k-th other interface.
    SPortNames (*other)(int k);
    // How many other interfaces come before the module; the rest after it.
    int nBefore;
    // Plugged before everything: an interface whose ports the module's share a name with.
    std::optional<SPortNames> sibling = std::nullopt;
    // The other interfaces send each message back instead of staying silent.
    bool bEchoes = false;
};

const std::vector<SNamingCase>& NamingCases()
{
    static const std::vector<SNamingCase> aCases{
        {"new-style names, the module on the second interface",
         {"USB MIDI Interface MIDI IN", "USB MIDI Interface MIDI OUT"},
         [](int k) { return SPortNames{"Keystation " + std::to_string(k) + " MIDI IN", "Keystation " + std::to_string(k) + " MIDI OUT"}; },
         1},
        {"new-style jack names beside the interface's",
         {"USB MIDI Interface _ MIDI IN", "USB MIDI Interface"},
         [](int k) { return SPortNames{"Pad " + std::to_string(k) + " _ MIDI IN", "Pad " + std::to_string(k)}; },
         4},
        {"classic names of an interface's second port",
         {"MIDIIN2 (USB MIDI Interface)", "MIDIOUT2 (USB MIDI Interface)"},
         [](int k) { return SPortNames{"MIDIIN2 (Hub " + std::to_string(k) + ")", "MIDIOUT2 (Hub " + std::to_string(k) + ")"}; },
         4, SPortNames{"USB MIDI Interface", "USB MIDI Interface"}},
        {"two interfaces whose names are cut to one",
         {kCut31, kCut31},
         [](int k) { return SPortNames{"Other " + std::to_string(k), "Other " + std::to_string(k)}; },
         4, SPortNames{kCut31, kCut31}},
        {"an input and an output that share nothing, among others alike",
         {"Keyboard Port A", "Synth Jack 7"},
         [](int k) { return SPortNames{"Source " + std::to_string(k), "Destination " + std::to_string(k)}; },
         4},
        {"loopbacks whose names share nothing send our questions back",
         {"Keyboard Port A", "Synth Jack 7"},
         [](int k) { return SPortNames{"Thru In " + std::to_string(k), "Loop Back " + std::to_string(k)}; },
         4, std::nullopt, true},
    };
    return aCases;
}

}  // namespace

// Runs the program afresh for each of the six naming cases with 0 to 4 other interfaces, 30 starts
// in all.
TEST(AppPortNames, TheModuleBehindPortsNamedAnyWayIsOfferedUpdateWithinTenSecondsBesideUpToFourOtherInterfaces)
{
    for (const SNamingCase& c : NamingCases()) {
        for (int nOthers = 0; nOthers <= 4; ++nOthers) {
            SCOPED_TRACE(std::string(c.szWhat) + ", " + std::to_string(nOthers) + " other interfaces");
            // Declared before the rig so that it outlives it: the interfaces end first and stop
            // the program, then the rig with its ports goes, and the module last.
            CModuleEmulator module;
            CAppRig rig;
            CInterfaces interfaces(rig);
            if (c.sibling)
                interfaces.PlugSilent(*c.sibling);
            const auto plugOther = [&](int k) {
                if (c.bEchoes)
                    interfaces.PlugEcho(c.other(k));
                else
                    interfaces.PlugSilent(c.other(k));
            };
            // With nBefore 1 and three others, interface 0 is plugged here and 1 and 2 after the
            // module. With nBefore 4 they all come here, as there are at most four.
            for (int k = 0; k < std::min(c.nBefore, nOthers); ++k)
                plugOther(k);
            interfaces.Plug(c.module, module);
            for (int k = c.nBefore; k < nOthers; ++k)
                plugOther(k);
            ASSERT_TRUE(rig.Start());

            ASSERT_TRUE(rig.RunUntilReady(10s));
            // Where the sibling has the module's names, this comparison cannot tell the two apart.
            // The version line RunUntilReady waited for does, since the sibling never answers.
            EXPECT_EQ(OpenPorts(rig).strIn, c.module.strIn);
            EXPECT_EQ(OpenPorts(rig).strOut, c.module.strOut);
            EXPECT_TRUE(module.Violations().empty());
            if (c.bEchoes) {
                EXPECT_EQ(rig.View().m_nSearches, 1u) << "an echo of a question is no answer";
            }
        }
    }
}

TEST(AppPortNames, AnUpdateThroughPortsThatOnlyTheModulesAnswerPairedCompletes)
{
    CModuleEmulator module;
    CAppRig rig;
    CInterfaces interfaces(rig);
    // The echoing and the silent pair are listed ahead of the module, and no name hints at which
    // input belongs to which output.
    interfaces.PlugEcho({"Thru In", "Loop Back"});
    interfaces.PlugSilent({"Source", "Destination"});
    interfaces.Plug({"Keyboard Port A", "Synth Jack 7"}, module);
    const CBytes expected = CAppRig::Updated(CAppRig::MemoryOf(module));
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.RunUntilReady(10s));

    ASSERT_TRUE(rig.PressUpdateAndRun());
    EXPECT_EQ(rig.form.astrLines[1], "Completed.");
    // Compares the whole memory, so a byte changed outside the two images would show as well.
    EXPECT_EQ(CAppRig::MemoryOf(module), expected);
    EXPECT_TRUE(module.Violations().empty());
}

TEST(AppPortNames, ASlowModuleWhoseAnswerComesAfterTheNextOutputWasAskedIsStillFound)
{
    // Module and split are declared before the rig, whose destructor stops the program while both
    // still exist; no CInterfaces is needed here.
    CModuleEmulator module;
    CSplitDevice split(module);
    CAppRig rig;
    // 300 ms each way: the answer comes while the next output is asked.
    rig.backend.Plug("Keyboard Port A", split.input, {.latency = 300ms, .bOutput = false});
    // A question and its answer take 600 ms together, 300 ms through each port.
    rig.backend.Plug("Synth Jack 7", split.output, {.latency = 300ms, .bInput = false});
    rig.backend.Plug("Destination", {.bInput = false});
    ASSERT_TRUE(rig.Start());

    ASSERT_TRUE(rig.RunUntilReady(60s));
    // The late answer must be credited to the output that was asked first, not to "Destination",
    // which was being asked when it came.
    EXPECT_EQ(OpenPorts(rig).strOut, "Synth Jack 7");
    EXPECT_TRUE(module.Violations().empty());
}

TEST(AppPortNames, AModuleInNormalModeBehindPortsThatShareNothingIsToldToStartInTheUpdateMode)
{
    CModuleEmulator module({.eMode = EModuleMode::Normal});
    CAppRig rig;
    CInterfaces interfaces(rig);
    interfaces.Plug({"Keyboard Port A", "Synth Jack 7"}, module);
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(rig.loop.RunUntil([&] { return rig.form.astrLines[0] == CTamrinView::kNormalModeText; }, 15s));
}

TEST(AppPortNames, TheCommandLinesChoiceIsAllThatIsTried)
{
    struct SCase {
        const char* szWhat;
        SPortChoice choice;
        bool bFound;
    };
    // A choice matches a part of a name whatever its case: "usb midi" finds "USB MIDI Interface"
    // and "jack" finds "Synth Jack 7".
    const std::vector<SCase> aCases{
        {"a part of both names", {"usb midi", "usb midi"}, true},
        {"an input and an output whose names share nothing", {"keyboard", "jack"}, true},
        {"ports without the module", {"other", "other"}, false},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.szWhat);
        CModuleEmulator module;
        // A second module, so that each of the first two choices leads to one that answers.
        CModuleEmulator another;
        CAppRig rig;
        CInterfaces interfaces(rig);
        interfaces.Plug({"USB MIDI Interface", "USB MIDI Interface"}, module);
        interfaces.Plug({"Keyboard Port A", "Synth Jack 7"}, another);
        CVirtualPort& otherPort = rig.backend.Plug("Other", {});
        rig.portChoice = c.choice;
        ASSERT_TRUE(rig.Start());

        // In the last case the full 30 s have to pass without success, though two modules are
        // plugged in that a free search could find.
        EXPECT_EQ(rig.RunUntilReady(30s), c.bFound);
        if (c.bFound) {
            EXPECT_TRUE(otherPort.Received().empty()) << "a port not chosen is never asked";
            EXPECT_EQ(rig.View().m_nSearches, 1u);
        } else {
            // The chosen port was really asked, so "not found" comes from its silence and not from
            // a search that never began.
            EXPECT_FALSE(otherPort.Received().empty());
            EXPECT_EQ(rig.form.astrLines[0], "ZVK700 not found.");
        }
    }
}

TEST(AppPortNames, TheRememberedPairIsTriedFirstAndWhenItIsGoneTheSearchGoesOn)
{
    for (const bool bRememberedIsThere : {true, false}) {
        SCOPED_TRACE(bRememberedIsThere ? "the remembered pair is there" : "the remembered pair is gone");
        CModuleEmulator module;
        CAppRig rig;
        CInterfaces interfaces(rig);
        for (int k = 0; k < 3; ++k)
            interfaces.PlugSilent({"Other " + std::to_string(k), "Other " + std::to_string(k)});
        // Plugged last, behind three silent pairs, so that the number of searches shows whether
        // the remembered pair was tried first.
        interfaces.Plug({"Keyboard Port A", "Synth Jack 7"}, module);
        CMemorySettings settings;
        settings.values = {{"ChosenInput", bRememberedIsThere ? "Keyboard Port A" : "Gone In"},
                           {"ChosenOutput", bRememberedIsThere ? "Synth Jack 7" : "Gone Out"}};
        rig.pSettings = &settings;
        ASSERT_TRUE(rig.Start());

        ASSERT_TRUE(rig.RunUntilReady(10s));
        // Found at the first search when the remembered pair is there; otherwise only at the
        // fourth, after the three silent pairs.
        EXPECT_EQ(rig.View().m_nSearches, bRememberedIsThere ? 1u : 4u);
        EXPECT_EQ(settings.values.size(), 2u) << "a choice stays until the person changes it";
    }
}

TEST(AppPortNames, ThePortsChooserIsOfferedAfterTenSecondsAndItsChoiceIsTriedFirstAndRemembered)
{
    CModuleEmulator module;
    CAppRig rig;
    CInterfaces interfaces(rig);
    // The search alone would come to the module's pair only after 20 s.
    for (int k = 0; k < 20; ++k)
        interfaces.PlugSilent({"Other " + std::to_string(k), "Other " + std::to_string(k)});
    interfaces.Plug({"ZVK700 MIDI 1", "ZVK700 MIDI 1"}, module);
    CMemorySettings settings;
    rig.pSettings = &settings;
    ASSERT_TRUE(rig.Start());

    // Polling begins 1 s after the start, so at 10.5 s it has run for 9.5 s and the button is not
    // due yet. One second later it has run for 10.5 s.
    rig.loop.RunFor(10500ms);
    EXPECT_FALSE(rig.form.bPortsButton);
    rig.loop.RunFor(1s);
    ASSERT_TRUE(rig.form.bPortsButton) << "not found for 10 s since polling began";
    EXPECT_EQ(rig.form.astrLines[0], "ZVK700 not found.") << "line 1 keeps its text";

    // Set before the command is posted, because the recording form returns this answer as soon as
    // the chooser is opened.
    rig.form.chooserAnswer = SPortChoice{"ZVK700 MIDI 1", "ZVK700 MIDI 1", true};
    rig.loop.Post(Cmd::PortsButton);
    // Three seconds are far too few for the search to reach the last pair by itself, so success
    // here is due to the choice.
    ASSERT_TRUE(rig.RunUntilReady(3s));
    ASSERT_EQ(rig.form.offers.size(), 1u);
    const SPortsOffer& offer = rig.form.offers.front();
    // Twenty silent interfaces and the module's, which was plugged last and so ends the list.
    EXPECT_EQ(offer.astrInputs.size(), 21u);
    EXPECT_EQ(offer.astrInputs.back(), "ZVK700 MIDI 1");
    EXPECT_EQ(offer.pairs.size(), 21u);
    // Nothing was remembered or chosen before, so the chooser opens without a current pair.
    EXPECT_TRUE(offer.current.Empty());
    EXPECT_EQ(settings.values, (std::map<std::string, std::string>{{"ChosenInput", "ZVK700 MIDI 1"},
                                                                   {"ChosenOutput", "ZVK700 MIDI 1"}}));
    EXPECT_FALSE(rig.form.bPortsButton) << "the module is found";

    // Back to searching every port: nothing is remembered any more.
    rig.form.chooserAnswer = SPortChoice{};
    // The answer is a choice that is present but empty, which is not the same as no answer at all:
    // it clears what was remembered.
    rig.loop.Post(Cmd::PortsButton);
    rig.loop.RunFor(100ms);
    // The second offer carries the pair chosen the first time, so the person sees what is in force
    // before changing it.
    EXPECT_EQ(rig.form.offers.back().current.strIn, "ZVK700 MIDI 1");
    EXPECT_TRUE(settings.values.empty());
}
