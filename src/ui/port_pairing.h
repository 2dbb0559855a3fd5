#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which input and output port belong to one interface. Systems name them in
// many ways: one name in both lists, names that differ only in their
// direction words ("... MIDI IN" / "... MIDI OUT", "MIDIIN2 (...)" /
// "MIDIOUT2 (...)"), or names that share nothing at all. The rules below pair
// what the names tell; the ports they leave are paired by the module's own
// answer (see CPairDiscovery).

// How a pair was made, in the order the rules are tried.
enum class EPairRule {
    Chosen,                // the person chose these ports
    SameName,              // one name in both lists
    SameNameButDirection,  // one name once the direction words are set aside
    Answered,              // the module answered on this input when asked through this output
};

// How a rule is named where the pairs are listed.
std::string_view PairRuleText(EPairRule eRule);

// Port indexes as the backend lists them.
struct SPortPair {
    int nIn = 0;
    int nOut = 0;
    EPairRule eRule = EPairRule::SameName;

    bool SamePorts(const SPortPair& other) const { return nIn == other.nIn && nOut == other.nOut; }
};

// The ports a person named. Texts are matched case-insensitively, as a part
// of a port's name, or the whole of it when bWholeNames is set (names picked
// from a list, where "USB MIDI Interface" must not take "2- USB MIDI
// Interface" too). An empty text takes every port of its direction.
struct SPortChoice {
    std::string strIn;
    std::string strOut;
    bool bWholeNames = false;

    bool Empty() const { return strIn.empty() && strOut.empty(); }
    bool operator==(const SPortChoice&) const = default;
};

// The pairs in the order they are tried, and the ports no name pairs, which
// are left to the module's answer.
struct SPairPlan {
    std::vector<SPortPair> pairs;
    std::vector<int> aUnpairedIn;
    std::vector<int> aUnpairedOut;
};

// The name key of rule SameNameButDirection: lower case, with the direction
// words and marks set aside ("USB MIDI Interface MIDI IN" and "USB MIDI
// Interface MIDI OUT" both give "usb midi interface").
std::string DirectionFreeKey(std::string_view strName);

// Pairs the ports by their names. A port that is empty-named is never paired;
// a name that more than one port carries pairs nothing by name, since it does
// not tell which of them belong together.
SPairPlan PlanPairs(std::span<const std::string> astrInputs, std::span<const std::string> astrOutputs);

// The plan among the ports the choice takes. When the names pair nothing and
// the choice takes exactly one input and one output, those two are the pair.
SPairPlan PlanChosenPairs(std::span<const std::string> astrInputs, std::span<const std::string> astrOutputs,
                          const SPortChoice& choice);

// How a choice bears on the search: the window tries the chosen ports first
// and goes on with the rest when they do not answer; the command line tries
// only what it was told.
enum class EChoiceUse { TryFirst, Only };

// The pairs the search tries, in its order, and the ports left to the
// module's answer.
SPairPlan PlanSearch(std::span<const std::string> astrInputs, std::span<const std::string> astrOutputs,
                     const SPortChoice& choice, EChoiceUse eUse);

// Whether the choice takes that input or output port.
bool ChoiceTakesInput(const SPortChoice& choice, std::string_view strName);
bool ChoiceTakesOutput(const SPortChoice& choice, std::string_view strName);
