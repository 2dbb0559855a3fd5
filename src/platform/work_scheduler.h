#pragma once

#include <chrono>
#include <functional>

// Runs work outside the user-interface thread after a delay: the stand-in for
// a device's or a system driver's own thread. The virtual-time loop runs such
// work at exact virtual instants, also while the user-interface thread pauses.
class CWorkScheduler {
public:
    virtual ~CWorkScheduler() = default;
    virtual void RunAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};
