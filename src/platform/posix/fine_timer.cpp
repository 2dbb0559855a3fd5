#include "platform/fine_timer.h"

// Sleeps and timed waits are as fine as the kernel's clock: nothing to ask.
CFineTimer::CFineTimer() = default;

CFineTimer::~CFineTimer() = default;
