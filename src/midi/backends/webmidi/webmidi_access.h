#pragma once

#include <optional>
#include <string>

// The page's MIDIAccess, granted with system exclusive messages before the
// program starts, and the ports it lists. A port is listed while its device
// is there (its state "connected"), by index in the browser's order.
namespace WebMidi {

// Whether the page holds a MIDIAccess at all.
bool HasAccess();
int PortCount(bool bOutputs);
// Nothing when the index names no listed port.
std::optional<std::string> PortName(bool bOutputs, int nIndex);

}  // namespace WebMidi
