#pragma once

#include <cstdio>

class CMidiPortBackend;

// Prints the MIDI input and output ports and the pairs that share a name,
// which are the ones the updater tries, each with the other programs that
// send into its output.
void PrintPorts(const CMidiPortBackend& backend, std::FILE* pOut);
