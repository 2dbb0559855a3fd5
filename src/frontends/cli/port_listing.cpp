/*
 * Prints everything from one snapshot of the port names: the two lists, the planned pairs, then
 * the ports left over. The numbers shown are positions in that snapshot, and the plan's pairs and
 * leftovers index the same two lists, so all parts must use the one snapshot.
 */
#include "frontends/cli/port_listing.h"

#include "midi/port_backend.h"
#include "midi/port_list.h"

#include <string>
#include <vector>

void PrintPorts(const CMidiPortBackend& backend, const SPortChoice& choice, std::FILE* pOut)
{
    const SPortList ports = SPortList::Take(backend);
    const auto printList = [pOut](const char* szTitle, const std::vector<std::string>& astrNames) {
        std::fprintf(pOut, "%s\n", szTitle);
        if (astrNames.empty())
            std::fprintf(pOut, "  (none)\n");
        for (std::size_t i = 0; i < astrNames.size(); ++i)
            std::fprintf(pOut, "  %zu: %s\n", i, astrNames[i].c_str());
    };
    printList("MIDI inputs:", ports.astrInputs);
    printList("MIDI outputs:", ports.astrOutputs);

    const SPairPlan plan = PlanSearch(ports.astrInputs, ports.astrOutputs, choice, EChoiceUse::Only);
    std::fprintf(pOut, "Pairs, in the order they are tried:\n");
    if (plan.pairs.empty())
        std::fprintf(pOut, "  (none)\n");
    for (const SPortPair& pair : plan.pairs) {
        const std::string& strIn = ports.astrInputs[static_cast<std::size_t>(pair.nIn)];
        const std::string& strOut = ports.astrOutputs[static_cast<std::size_t>(pair.nOut)];
        // Equal names are printed once; an input "A" with an output "B" reads "A -> B".
        const std::string strNames = strIn == strOut ? strIn : strIn + " -> " + strOut;
        // The rule's text is made a std::string for the terminated characters %s needs; the
        // temporary lives until fprintf returns.
        std::fprintf(pOut, "  %s (input %d, output %d: %s)\n", strNames.c_str(), pair.nIn, pair.nOut,
                     std::string(PairRuleText(pair.eRule)).c_str());
        // Their messages would land inside an update's.
        for (const std::string& strWriter : backend.OutputWriters(pair.nOut))
            std::fprintf(pOut, "    %s is sending to it.\n", strWriter.c_str());
    }
    // Pairing by answer needs a port on both sides: with two inputs left over and no output,
    // nothing more is printed.
    if (plan.aUnpairedIn.empty() || plan.aUnpairedOut.empty())
        return;
    std::fprintf(pOut, "Ports no name pairs, paired by the module's answer (each output is asked\n"
                       "while every input listens):\n");
    for (const int nIn : plan.aUnpairedIn)
        std::fprintf(pOut, "  input %d: %s\n", nIn, ports.astrInputs[static_cast<std::size_t>(nIn)].c_str());
    for (const int nOut : plan.aUnpairedOut)
        std::fprintf(pOut, "  output %d: %s\n", nOut, ports.astrOutputs[static_cast<std::size_t>(nOut)].c_str());
}
