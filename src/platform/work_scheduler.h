#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Runs work outside the user-interface thread after a delay: the stand-in for
// a device's or a system driver's own thread. The virtual-time loop runs such
// work at exact virtual instants, also while the user-interface thread pauses.
class CWorkScheduler {
public:
    virtual ~CWorkScheduler() = default;
    virtual void RunAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// The scheduler for a device's work where the program runs: a thread of its
// own, or in the browser the page's timers.
std::unique_ptr<CWorkScheduler> CreateDeviceScheduler();
