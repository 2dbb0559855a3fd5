#pragma once

// The name under which the program's own sequencer clients and ports appear.
inline constexpr const char* kClientName = "ZVK700 updater";
