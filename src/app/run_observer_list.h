#pragma once

#include "engine/run_observer.h"

#include <vector>

// Passes what the engine reports of its runs on to several observers, each
// call to each in the order they were added.
class CRunObserverList final : public CRunObserver {
public:
    void Add(CRunObserver& observer) { m_observers.push_back(&observer); }

    void OnRunBegun(ERunKind eKind, const SRunFacts& facts) override;
    void OnRequestSent(const SRequestNote& note) override;
    void OnReplyTaken(ERequest eAnswers, std::span<const std::uint8_t> reply) override;
    void OnWaitExpired(ERequest eAwaited) override;
    void OnPause(int nMs, std::string_view strWhy) override;
    void OnVersionRead(std::string_view strArea, std::string_view strModule, std::string_view strImage) override;
    void OnRunEnded(const SRunRecord& run) override;

private:
    std::vector<CRunObserver*> m_observers;
};
