#pragma once

#include <string>
#include <vector>

// The names of the sequencer clients of other processes that are subscribed
// to write into the port listed under that name (as RtMidi lists it), each
// once, in client order. Their events reach the port's device between ours,
// so a SysEx message can arrive there broken. Empty when the port is not
// listed or the sequencer cannot be asked.
std::vector<std::string> AlsaPortWriters(const std::string& strListedName);
