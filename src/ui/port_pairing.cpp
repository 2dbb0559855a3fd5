/*
 * Plans which input goes with which output from the port names alone. The names become indexed
 * entries, filtered by the choice if there is one, and two passes pair them: first by the exact
 * name, then by a key without direction words. Each pass takes its pairs out of the lists, so the
 * second sees only what the first left, and what remains is reported as unpaired. A search with a
 * choice puts the chosen pairs first and may add pairs planned over all ports.
 */
#include "ui/port_pairing.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

namespace {

// WinMM keeps this many characters of a port's name and drops the rest.
constexpr std::size_t kCutNameLength = 31;

std::string Lower(std::string_view strText)
{
    std::string strLower(strText);
    // The byte goes in as unsigned char because std::tolower is undefined for negative values,
    // which non-ASCII bytes are where char is signed.
    std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return strLower;
}

bool IsDirectionWord(std::string_view strWord)
{
    return strWord == "in" || strWord == "out" || strWord == "input" || strWord == "output";
}

// A word of a port's name, with "midiin2" and "midiout2" made "midi2".
std::string WithoutGluedDirection(std::string strWord)
{
    for (const std::string_view strGlued : {"midiin", "midiout"}) {
        // The length test comes first so that the character after the prefix exists. "midiin2"
        // becomes "midi2", while "midiin" alone and "midiinput" stay as they are.
        if (strWord.size() > strGlued.size() && strWord.starts_with(strGlued) &&
            std::isdigit(static_cast<unsigned char>(strWord[strGlued.size()])))
            return "midi" + strWord.substr(strGlued.size());
    }
    return strWord;
}

bool Contains(std::string_view strName, std::string_view strText)
{
    return Lower(strName).find(Lower(strText)) != std::string::npos;
}

bool Takes(std::string_view strWanted, bool bWholeNames, std::string_view strName)
{
    // Tested before the whole-name comparison, where an empty text would equal no named port
    // instead of taking them all.
    if (strWanted.empty())
        return true;
    return bWholeNames ? Lower(strName) == Lower(strWanted) : Contains(strName, strWanted);
}

// Two ports' keys belong together when they are equal, or when a name cut at
// the system's length ends where the other key still goes on.
bool KeysMatch(const std::string& strA, bool bACut, const std::string& strB, bool bBCut)
{
    if (strA == strB)
        return true;
    const std::string& strShorter = strA.size() < strB.size() ? strA : strB;
    const std::string& strLonger = strA.size() < strB.size() ? strB : strA;
    const bool bShorterCut = strA.size() < strB.size() ? bACut : bBCut;
    // "Long Studio Interface 4 MIDI IN" has exactly 31 characters, so it counts as cut, with the
    // key "long studio interface 4". Its output, cut to "... MIDI OU", keeps "midi ou" in its key,
    // and the two still match as prefix and longer key. An empty key is refused here because every
    // text starts with it.
    return bShorterCut && !strShorter.empty() && strLonger.starts_with(strShorter);
}

// The index is the port's place in the backend's list, which stays right when entries are erased.
// The key starts as the full name and is later replaced, but bCut keeps what the original length
// told.
struct SNamedPort {
    int nIndex;
    std::string strKey;
    bool bCut;
};

// Pairs each input with the one output its key matches, when that output
// matches no other input either; what pairs moves from the lists to the plan.
template <typename Match>
void PairUnique(std::vector<SNamedPort>& aIns, std::vector<SNamedPort>& aOuts, EPairRule eRule, Match match,
                std::vector<SPortPair>& pairs)
{
    // Pairs are only noted during the search and both lists stay whole, so every uniqueness test
    // sees all the ports. Taking ports out at once could make an ambiguous match look unique.
    std::vector<std::pair<std::size_t, std::size_t>> aFound;
    for (std::size_t i = 0; i < aIns.size(); ++i) {
        std::optional<std::size_t> nOnly;
        bool bSeveral = false;
        for (std::size_t j = 0; j < aOuts.size(); ++j) {
            if (!match(aIns[i], aOuts[j]))
                continue;
            // Must be read before nOnly is overwritten: it tells whether an earlier output had
            // matched already.
            bSeveral = nOnly.has_value();
            nOnly = j;
            if (bSeveral)
                break;
        }
        if (!nOnly || bSeveral)
            continue;
        // The count includes this input itself, so 1 means no other input matches. With two inputs
        // "A" and one output "A" it is 2, and nothing is paired.
        const auto nOtherIns = std::count_if(aIns.begin(), aIns.end(), [&](const SNamedPort& in) { return match(in, aOuts[*nOnly]); });
        if (nOtherIns == 1)
            aFound.emplace_back(i, *nOnly);
    }
    for (const auto& [i, j] : aFound)
        pairs.push_back({.nIn = aIns[i].nIndex, .nOut = aOuts[j].nIndex, .eRule = eRule});
    // Taken out back to front so the indexes found stay valid.
    std::vector<std::size_t> aInsTaken, aOutsTaken;
    for (const auto& [i, j] : aFound) {
        aInsTaken.push_back(i);
        aOutsTaken.push_back(j);
    }
    const auto takeOut = [](std::vector<SNamedPort>& aPorts, std::vector<std::size_t>& aTaken) {
        // The outputs can be found in any order, so each list is sorted by itself. For places 0
        // and 2, erasing 0 first would move the port at 2 down to 1.
        std::sort(aTaken.begin(), aTaken.end(), std::greater<>());
        for (const std::size_t k : aTaken)
            aPorts.erase(aPorts.begin() + static_cast<std::ptrdiff_t>(k));
    };
    takeOut(aIns, aInsTaken);
    takeOut(aOuts, aOutsTaken);
}

std::vector<SNamedPort> Named(std::span<const std::string> astrNames, auto takes)
{
    std::vector<SNamedPort> aPorts;
    for (std::size_t k = 0; k < astrNames.size(); ++k) {
        // Empty names are dropped here, so such ports appear neither among the pairs nor among the
        // unpaired. The index k still counts them.
        if (!astrNames[k].empty() && takes(astrNames[k]))
            aPorts.push_back({static_cast<int>(k), astrNames[k], astrNames[k].size() == kCutNameLength});
    }
    return aPorts;
}

SPairPlan Plan(std::vector<SNamedPort> aIns, std::vector<SNamedPort> aOuts)
{
    SPairPlan plan;
    PairUnique(aIns, aOuts, EPairRule::SameName,
               [](const SNamedPort& in, const SNamedPort& out) { return in.strKey == out.strKey; }, plan.pairs);
    // The keys change only after the exact pass, so that equal full names are paired before the
    // looser rule can find them ambiguous.
    for (auto* pPorts : {&aIns, &aOuts}) {
        for (SNamedPort& port : *pPorts)
            port.strKey = DirectionFreeKey(port.strKey);
    }
    PairUnique(aIns, aOuts, EPairRule::SameNameButDirection,
               [](const SNamedPort& in, const SNamedPort& out) {
                   // Two empty keys are equal and match, so a lone "MIDI IN" and a lone "MIDI OUT"
                   // are paired.
                   return KeysMatch(in.strKey, in.bCut, out.strKey, out.bCut);
               },
               plan.pairs);
    for (const SNamedPort& in : aIns)
        plan.aUnpairedIn.push_back(in.nIndex);
    for (const SNamedPort& out : aOuts)
        plan.aUnpairedOut.push_back(out.nIndex);
    return plan;
}

}  // namespace

std::string_view PairRuleText(EPairRule eRule)
{
    switch (eRule) {
    case EPairRule::Chosen:
        return "chosen";
    case EPairRule::SameName:
        return "same name";
    case EPairRule::SameNameButDirection:
        return "same name but IN/OUT";
    case EPairRule::Answered:
        return "the module answered";
    }
    return "";
}

std::string DirectionFreeKey(std::string_view strName)
{
    // Words are split at spaces and at the marks that only join them.
    std::vector<std::string> astrWords(1);
    for (const char c : strName) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '(' || c == ')' ||
            c == '[' || c == ']') {
            // A run of separators opens just one new word. A separator at the end leaves an empty
            // last word, which the loop below skips.
            if (!astrWords.back().empty())
                astrWords.emplace_back();
        } else {
            astrWords.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    std::string strKey;
    for (std::size_t k = 0; k < astrWords.size(); ++k) {
        // "MIDIIN2 (USB MIDI)" and "MIDIOUT2 (USB MIDI)" both end as "midi2 usb midi": the last
        // "midi" stays because no direction word follows it.
        const std::string strWord = WithoutGluedDirection(astrWords[k]);
        // "MIDI IN" is a jack's name as a whole: "Interface _ MIDI IN" is "Interface".
        const bool bJackMidi = strWord == "midi" && k + 1 < astrWords.size() && IsDirectionWord(astrWords[k + 1]);
        if (strWord.empty() || IsDirectionWord(strWord) || bJackMidi)
            continue;
        strKey += (strKey.empty() ? "" : " ") + strWord;
    }
    return strKey;
}

SPairPlan PlanPairs(std::span<const std::string> astrInputs, std::span<const std::string> astrOutputs)
{
    const auto any = [](const std::string&) { return true; };
    return Plan(Named(astrInputs, any), Named(astrOutputs, any));
}

SPairPlan PlanChosenPairs(std::span<const std::string> astrInputs, std::span<const std::string> astrOutputs,
                          const SPortChoice& choice)
{
    // The choice filters the ports before pairing, so a name has to be unique only among the ports
    // taken.
    SPairPlan plan = Plan(Named(astrInputs, [&](const std::string& s) { return ChoiceTakesInput(choice, s); }),
                          Named(astrOutputs, [&](const std::string& s) { return ChoiceTakesOutput(choice, s); }));
    // The person named these two: they are the pair, whatever their names say.
    if (plan.pairs.empty() && plan.aUnpairedIn.size() == 1 && plan.aUnpairedOut.size() == 1) {
        // An empty text takes its whole direction, so naming one input is enough when the system
        // has a single named output.
        plan.pairs.push_back({.nIn = plan.aUnpairedIn.front(), .nOut = plan.aUnpairedOut.front(), .eRule = EPairRule::Chosen});
        // Now paired, the two must not also be left to the module's answer.
        plan.aUnpairedIn.clear();
        plan.aUnpairedOut.clear();
    }
    return plan;
}

SPairPlan PlanSearch(std::span<const std::string> astrInputs, std::span<const std::string> astrOutputs,
                     const SPortChoice& choice, EChoiceUse eUse)
{
    if (choice.Empty())
        return PlanPairs(astrInputs, astrOutputs);
    SPairPlan plan = PlanChosenPairs(astrInputs, astrOutputs, choice);
    if (eUse == EChoiceUse::Only)
        return plan;
    const SPairPlan all = PlanPairs(astrInputs, astrOutputs);
    const auto usedIn = [&](int nIn) { return std::any_of(plan.pairs.begin(), plan.pairs.end(), [&](const SPortPair& p) { return p.nIn == nIn; }); };
    const auto usedOut = [&](int nOut) { return std::any_of(plan.pairs.begin(), plan.pairs.end(), [&](const SPortPair& p) { return p.nOut == nOut; }); };
    SPairPlan rest;
    for (const SPortPair& pair : all.pairs) {
        // A port already in a chosen pair is not planned again: with 0/0 chosen, the full plan's
        // 0/0 is left out and its 1/1 is added.
        if (!usedIn(pair.nIn) && !usedOut(pair.nOut))
            rest.pairs.push_back(pair);
    }
    std::copy_if(all.aUnpairedIn.begin(), all.aUnpairedIn.end(), std::back_inserter(rest.aUnpairedIn), [&](int n) { return !usedIn(n); });
    std::copy_if(all.aUnpairedOut.begin(), all.aUnpairedOut.end(), std::back_inserter(rest.aUnpairedOut), [&](int n) { return !usedOut(n); });
    // Appended, so the chosen pairs are tried first and the others keep their order by rule.
    plan.pairs.insert(plan.pairs.end(), rest.pairs.begin(), rest.pairs.end());
    plan.aUnpairedIn = std::move(rest.aUnpairedIn);
    plan.aUnpairedOut = std::move(rest.aUnpairedOut);
    return plan;
}

// Looks at strIn alone: when only an output was named, every input is taken.
bool ChoiceTakesInput(const SPortChoice& choice, std::string_view strName)
{
    return Takes(choice.strIn, choice.bWholeNames, strName);
}

// bWholeNames is shared with the input side, so both texts are matched in the same way.
bool ChoiceTakesOutput(const SPortChoice& choice, std::string_view strName)
{
    return Takes(choice.strOut, choice.bWholeNames, strName);
}
