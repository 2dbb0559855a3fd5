#pragma once

// The system's timer at its finest (1 ms) for the object's life, so that the
// sleeps and timed waits that pace an update end when asked rather than at
// the next tick of a coarser clock: Windows ticks every 15.6 ms unless a
// program asks for finer. Elsewhere the timers are fine already.
class CFineTimer {
public:
    CFineTimer();
    CFineTimer(const CFineTimer&) = delete;
    CFineTimer& operator=(const CFineTimer&) = delete;
    ~CFineTimer();

private:
#if defined(_WIN32)
    bool m_bFine = false;
#endif
};
