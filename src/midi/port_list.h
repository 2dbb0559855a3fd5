#pragma once

#include <string>
#include <vector>

class CMidiPortBackend;

// The names of all input and output ports at one moment, in the system's order.
struct SPortList {
    std::vector<std::string> astrInputs;
    std::vector<std::string> astrOutputs;

    static SPortList Take(const CMidiPortBackend& backend);

    bool operator==(const SPortList&) const = default;
};
