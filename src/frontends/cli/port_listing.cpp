#include "frontends/cli/port_listing.h"

#include "midi/port_backend.h"

#include <string>
#include <vector>

void PrintPorts(const CMidiPortBackend& backend, std::FILE* pOut)
{
    std::vector<std::string> astrInputs, astrOutputs;
    for (int i = 0; i < backend.InputCount(); ++i)
        astrInputs.push_back(backend.InputName(i).value_or(""));
    for (int i = 0; i < backend.OutputCount(); ++i)
        astrOutputs.push_back(backend.OutputName(i).value_or(""));

    const auto printList = [pOut](const char* szTitle, const std::vector<std::string>& astrNames) {
        std::fprintf(pOut, "%s\n", szTitle);
        if (astrNames.empty())
            std::fprintf(pOut, "  (none)\n");
        for (std::size_t i = 0; i < astrNames.size(); ++i)
            std::fprintf(pOut, "  %zu: %s\n", i, astrNames[i].c_str());
    };
    printList("MIDI inputs:", astrInputs);
    printList("MIDI outputs:", astrOutputs);

    std::fprintf(pOut, "Input/output pairs of one name:\n");
    bool bAny = false;
    for (std::size_t i = 0; i < astrInputs.size(); ++i) {
        for (std::size_t j = 0; j < astrOutputs.size(); ++j) {
            if (!astrInputs[i].empty() && astrInputs[i] == astrOutputs[j]) {
                std::fprintf(pOut, "  %s (input %zu, output %zu)\n", astrInputs[i].c_str(), i, j);
                // Their messages would land inside an update's.
                for (const std::string& strWriter : backend.OutputWriters(static_cast<int>(j)))
                    std::fprintf(pOut, "    %s is sending to it.\n", strWriter.c_str());
                bAny = true;
            }
        }
    }
    if (!bAny)
        std::fprintf(pOut, "  (none)\n");
}
