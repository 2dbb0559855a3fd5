#pragma once

#include <cstdint>

// A class with a command table: the loop offers it each posted command number.
class CCommandTarget {
public:
    virtual ~CCommandTarget() = default;

    // Handles the command and returns true when the number is in this class's
    // table; returns false (and does nothing) otherwise.
    virtual bool OnCommand(std::uint32_t nCommand, std::intptr_t lParam) = 0;
};

// The owner of the window timers (the main frame): receives every tick.
class CTimerTarget {
public:
    virtual ~CTimerTarget() = default;
    virtual void OnTimer(int nTimerId) = 0;
};
