/*
 * Repeats each report of a run to the observers in m_observers, one after the other on the
 * caller's thread, so a slow observer holds up the engine's call. The list keeps plain pointers,
 * and an observer has to live as long as reports can come. With no observers a report does
 * nothing.
 */
#include "app/run_observer_list.h"

void CRunObserverList::OnRunBegun(ERunKind eKind, const SRunFacts& facts)
{
    for (CRunObserver* pObserver : m_observers)
        pObserver->OnRunBegun(eKind, facts);
}

void CRunObserverList::OnRequestSent(const SRequestNote& note)
{
    for (CRunObserver* pObserver : m_observers)
        pObserver->OnRequestSent(note);
}

void CRunObserverList::OnReplyTaken(ERequest eAnswers, std::span<const std::uint8_t> reply)
{
    // All observers get a view of the same bytes and must copy what they want to keep.
    for (CRunObserver* pObserver : m_observers)
        pObserver->OnReplyTaken(eAnswers, reply);
}

void CRunObserverList::OnWaitExpired(ERequest eAwaited)
{
    for (CRunObserver* pObserver : m_observers)
        pObserver->OnWaitExpired(eAwaited);
}

void CRunObserverList::OnPause(int nMs, std::string_view strWhy)
{
    for (CRunObserver* pObserver : m_observers)
        pObserver->OnPause(nMs, strWhy);
}

void CRunObserverList::OnVersionRead(std::string_view strArea, std::string_view strModule, std::string_view strImage)
{
    for (CRunObserver* pObserver : m_observers)
        pObserver->OnVersionRead(strArea, strModule, strImage);
}

void CRunObserverList::OnRunEnded(const SRunRecord& run)
{
    for (CRunObserver* pObserver : m_observers)
        pObserver->OnRunEnded(run);
}
