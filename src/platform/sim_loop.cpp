/*
 * Plays commands, timer ticks and delayed work against a virtual clock, m_now. RunUntil repeats
 * StepNow until nothing is due, then jumps the clock to NextEvent, or to the end of the span if
 * that comes first. m_workMutex guards the work queue, which RunAfter fills.
 */
#include "sim_loop.h"

#include <limits>

void CSimLoop::StartTimer(int nTimerId, int nMs)
{
    // The period must be above zero, since StepNow adds it until the due time lies ahead.
    m_timers[nTimerId] = {ms(nMs), m_now + ms(nMs)};
}

void CSimLoop::StopTimer(int nTimerId)
{
    m_timers.erase(nTimerId);
}

bool CSimLoop::IsTimerRunning(int nTimerId) const
{
    return m_timers.contains(nTimerId);
}

void CSimLoop::Pause(int nMs)
{
    const ms end = m_now + ms(nMs);
    RunDueWork(end);
    // Covers what is left of the pause after the last piece of work.
    m_now = end;
}

void CSimLoop::RunAfter(ms delay, std::function<void()> work)
{
    std::lock_guard lock(m_workMutex);
    // The sequence number keeps work due at the same instant in the order given.
    m_work.emplace(std::pair(m_now + delay, m_nWorkSeq++), std::move(work));
}

bool CSimLoop::RunDueWork(ms until)
{
    bool bRan = false;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_workMutex);
            if (m_work.empty() || m_work.begin()->first.first > until)
                return bRan;
            auto it = m_work.begin();
            // Late work runs at the present time; the clock is not set back.
            if (it->first.first > m_now)
                m_now = it->first.first;
            // Taken out of the queue and run unlocked, so that work can itself call RunAfter.
            work = std::move(it->second);
            m_work.erase(it);
        }
        work();
        bRan = true;
    }
}

bool CSimLoop::StepNow()
{
    if (RunDueWork(m_now))
        return true;
    if (auto command = TakeCommand()) {
        Dispatch(*command);
        return true;
    }
    for (auto& [nId, timer] : m_timers) {
        if (timer.due <= m_now) {
            // Missed periods are skipped, keeping the timer's phase.
            while (timer.due <= m_now)
                timer.due += timer.period;
            // A timer of period 10 due at 20, reached at 47, is now due at 50 and ticks once. The
            // return that follows leaves the map's iteration, as a handler may start or stop
            // timers.
            DeliverTimer(nId);
            return true;
        }
    }
    return false;
}

CSimLoop::ms CSimLoop::NextEvent() const
{
    ms next = ms::max();
    for (const auto& [nId, timer] : m_timers)
        next = std::min(next, timer.due);
    std::lock_guard lock(m_workMutex);
    if (!m_work.empty())
        next = std::min(next, m_work.begin()->first.first);
    return next;
}

void CSimLoop::RunPending()
{
    while (StepNow()) {
    }
}

void CSimLoop::RunFor(ms span)
{
    RunUntil([] { return false; }, span);
}

bool CSimLoop::RunUntil(const std::function<bool()>& condition, ms span)
{
    const ms end = m_now + span;
    for (;;) {
        if (condition())
            return true;
        if (StepNow())
            continue;
        const ms next = NextEvent();
        if (next > end) {
            m_now = std::max(m_now, end);
            return condition();
        }
        m_now = std::max(m_now, next);
    }
}
