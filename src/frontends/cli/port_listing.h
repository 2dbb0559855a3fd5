#pragma once

#include "ui/port_pairing.h"

#include <cstdio>

class CMidiPortBackend;

// Prints the MIDI input and output ports, the pairs the updater tries in its
// order, each with the rule that made it and the other programs that send
// into its output, and the ports left to be paired by the module's answer.
void PrintPorts(const CMidiPortBackend& backend, const SPortChoice& choice, std::FILE* pOut);
