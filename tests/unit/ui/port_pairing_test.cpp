/*
 * Checks how MIDI inputs and outputs are matched by name into an ordered plan of pairs, with the
 * ports left over listed by index. PlanPairs works from the names alone, and PlanSearch also takes
 * a user's choice, which either limits the search or goes first in it. DirectionFreeKey gives the
 * form of a name in which an input and its output look alike. Plans are compared as short texts,
 * so a failure shows ports and rule at once.
 */
#include "ui/port_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SNamesCase {
    const char* szWhat;
    std::vector<std::string> astrInputs;
    std::vector<std::string> astrOutputs;
    // Pairs as "in>out:rule", in the order they are tried.
    std::vector<std::string> astrPairs;
    // Positions in astrInputs, and below in astrOutputs, of ports that have a name but no partner.
    // A port without a name is in neither list.
    std::vector<int> aUnpairedIn;
    std::vector<int> aUnpairedOut;
};

// Keeps the order of the plan, so comparing the texts also checks which pair is tried first.
std::vector<std::string> Described(const SPairPlan& plan)
{
    std::vector<std::string> astrPairs;
    for (const SPortPair& pair : plan.pairs)
        astrPairs.push_back(std::to_string(pair.nIn) + ">" + std::to_string(pair.nOut) + ":" +
                            std::string(PairRuleText(pair.eRule)));
    return astrPairs;
}

}  // namespace

TEST(PortPairing, NamesPairByTheFirstRuleThatTellsWhichPortsBelongTogether)
{
    const std::string strCut31 = "USB MIDI Interface with a long ";  // as WinMM cuts it
    // The length matters as much as the text: 31 characters are what marks a name as possibly cut.
    ASSERT_EQ(strCut31.size(), 31u);
    // In the cut case both names are 31 characters long, but MIDIOUT2 is one letter longer than
    // MIDIIN2, so its name ends in "Interf" where the other has "Interfa". They pair although
    // their remains differ. "MIDIOUT2 (Some Interface) 2" is shorter than 31, so its extra "2" is
    // a real difference. Where a cut name occurs twice on each side, nothing tells which belong
    // together, and all four ports stay unpaired.
    const std::vector<SNamesCase> aCases{
        {"one name in both lists, crossed", {"A", "B"}, {"B", "A"}, {"0>1:same name", "1>0:same name"}, {}, {}},
        {"new-style names of two interfaces",
         {"Keystation MIDI IN", "USB MIDI Interface MIDI IN"},
         {"USB MIDI Interface MIDI OUT", "Keystation MIDI OUT"},
         {"0>1:same name but IN/OUT", "1>0:same name but IN/OUT"}, {}, {}},
        {"a jack's name beside the interface's", {"Interface _ MIDI IN"}, {"Interface"}, {"0>0:same name but IN/OUT"}, {}, {}},
        {"classic second ports",
         {"USB MIDI Interface", "MIDIIN2 (USB MIDI Interface)"},
         {"USB MIDI Interface", "MIDIOUT2 (USB MIDI Interface)"},
         {"0>0:same name", "1>1:same name but IN/OUT"}, {}, {}},
        {"classic second ports cut at 31 characters",
         {"MIDIIN2 (Some Very Long Interfa"},
         {"MIDIOUT2 (Some Very Long Interf"},
         {"0>0:same name but IN/OUT"}, {}, {}},
        {"a name that is not cut must match whole",
         {"MIDIIN2 (Some Interface)"},
         {"MIDIOUT2 (Some Interface) 2"},
         {}, {0}, {0}},
        {"Input and Output words, any case", {"Drum input 1"}, {"DRUM OUTPUT 1"}, {"0>0:same name but IN/OUT"}, {}, {}},
        {"equal names cut from two interfaces are left to the answer",
         {strCut31, strCut31, "Other"},
         {strCut31, "Other", strCut31},
         {"2>1:same name"}, {0, 1}, {0, 2}},
        {"names that share nothing", {"Keyboard Port A"}, {"Synth Jack 7"}, {}, {0}, {0}},
        {"ports without a name are never paired nor asked", {"", "A"}, {"", "A"}, {"1>1:same name"}, {}, {}},
        {"an output only", {}, {"Microsoft GS Wavetable Synth"}, {}, {}, {0}},
    };
    for (const SNamesCase& c : aCases) {
        const SPairPlan plan = PlanPairs(c.astrInputs, c.astrOutputs);
        EXPECT_EQ(Described(plan), c.astrPairs) << c.szWhat;
        EXPECT_EQ(plan.aUnpairedIn, c.aUnpairedIn) << c.szWhat;
        EXPECT_EQ(plan.aUnpairedOut, c.aUnpairedOut) << c.szWhat;
    }
}

TEST(PortPairing, DirectionWordsAndMarksAreSetAsideButNothingElse)
{
    // Only the MIDI that stands before the direction goes; the one inside the name stays.
    EXPECT_EQ(DirectionFreeKey("USB MIDI Interface MIDI IN"), "usb midi interface");
    // The direction is taken out of the middle of the word and the port number kept, so MIDIIN12
    // and MIDIOUT12 can meet as midi12. Brackets and hyphens only separate words.
    EXPECT_EQ(DirectionFreeKey("MIDIOUT12 (USB-MIDI)"), "midi12 usb midi");
    EXPECT_EQ(DirectionFreeKey("Interface _ MIDI OUT"), "interface");
    EXPECT_EQ(DirectionFreeKey("MIDI In 2"), "2");
    // Words that only begin like a direction stay.
    EXPECT_EQ(DirectionFreeKey("Inside Outback MIDIINX"), "inside outback midiinx");
}

TEST(PortPairing, AChoiceTakesOnlyThePortsItNamesAndPairsTheOnlyTwoItTakes)
{
    // Ports 0 and 1 match by name across the lists, while the two ports at 2 share nothing, so
    // only a choice can pair them.
    const std::vector<std::string> astrInputs{"USB MIDI Interface", "2- USB MIDI Interface", "Keyboard Port A"};
    const std::vector<std::string> astrOutputs{"USB MIDI Interface", "2- USB MIDI Interface", "Synth Jack 7"};
    struct SChoiceCase {
        const char* szWhat;
        SPortChoice choice;
        EChoiceUse eUse;
        // A pair reads "chosen" only where the names would not have paired the ports themselves:
        // the whole-name case takes a single port on each side and still gives "same name".
        std::vector<std::string> astrPairs;
        // Under Only, a port the choice does not take is left out altogether: input 2 has no
        // partner in the first case, yet is not listed. It is listed when the choice is empty or
        // takes nothing, since the full search then runs.
        std::vector<int> aUnpairedIn;
    };
    // "usb midi" is part of two names on each side, so the name rules still decide among those
    // four ports. The third field asks for whole names; without it "USB MIDI Interface" would also
    // take "2- USB MIDI Interface". In the TryFirst case the chosen pair 2>2 moves ahead of 0>0
    // and 1>1, which stay in the plan.
    const std::vector<SChoiceCase> aCases{
        {"a part of both names, any case", {"usb midi", "usb midi"}, EChoiceUse::Only,
         {"0>0:same name", "1>1:same name"}, {}},
        {"an input and an output whose names share nothing", {"keyboard", "jack"}, EChoiceUse::Only,
         {"2>2:chosen"}, {}},
        {"whole names do not take a name that contains them", {"USB MIDI Interface", "USB MIDI Interface", true},
         EChoiceUse::Only, {"0>0:same name"}, {}},
        {"tried first, then every other pair", {"Keyboard Port A", "Synth Jack 7", true}, EChoiceUse::TryFirst,
         {"2>2:chosen", "0>0:same name", "1>1:same name"}, {}},
        {"a choice that takes nothing leaves the search as it is", {"gone", "gone", true}, EChoiceUse::TryFirst,
         {"0>0:same name", "1>1:same name"}, {2}},
        {"nothing chosen", {}, EChoiceUse::Only, {"0>0:same name", "1>1:same name"}, {2}},
    };
    for (const SChoiceCase& c : aCases) {
        const SPairPlan plan = PlanSearch(astrInputs, astrOutputs, c.choice, c.eUse);
        EXPECT_EQ(Described(plan), c.astrPairs) << c.szWhat;
        EXPECT_EQ(plan.aUnpairedIn, c.aUnpairedIn) << c.szWhat;
    }
}
