#pragma once

#include "engine/run_observer.h"
#include "platform/fine_timer.h"

#include <optional>

// Keeps the system's timer fine while a check pass or an installation runs,
// whose replies, pauses and waits follow each other by milliseconds; lets
// it go when the run ends, so that a program that only searches for the
// module, or waits for a person, costs the system no finer ticks.
class CFineTimingDuringRuns final : public CRunObserver {
public:
    void OnRunBegun(ERunKind eKind, const SRunFacts&) override
    {
        if (eKind != ERunKind::CheckPass && eKind != ERunKind::Installation)
            m_timer.reset();
        else if (!m_timer)
            m_timer.emplace();
    }
    void OnRequestSent(const SRequestNote&) override {}
    void OnReplyTaken(ERequest, std::span<const std::uint8_t>) override {}
    void OnWaitExpired(ERequest) override {}
    void OnPause(int, std::string_view) override {}
    void OnVersionRead(std::string_view, std::string_view, std::string_view) override {}
    void OnRunEnded(const SRunRecord&) override { m_timer.reset(); }

private:
    std::optional<CFineTimer> m_timer;
};
