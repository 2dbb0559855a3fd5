#include "platform/browser/browser_scheduler.h"

#include <emscripten.h>

#include <memory>

// The timer is armed from a message task of its own: a timeout set from
// within a timeout's callback counts as nested, and the browser holds nested
// ones back to at least 4 ms, which would stretch every short delay of a
// device's work. It is armed a millisecond early, since it fires late by up
// to about one, and the rest is waited out in message turns.
EM_JS(void, zvk_scheduler_arm, (CBrowserScheduler* pScheduler, double dDueMs), {
    Module.zvkSchedulers = Module.zvkSchedulers || new Map();
    let state = Module.zvkSchedulers.get(pScheduler);
    if (!state) {
        // One message in flight or one timer armed at a time.
        state = { channel: new MessageChannel(), timer: undefined, inFlight: false, dueMs: Infinity };
        state.post = () => {
            if (state.inFlight)
                return;
            state.inFlight = true;
            state.channel.port2.postMessage(0);
        };
        state.channel.port1.onmessage = () => {
            state.inFlight = false;
            const dLeft = state.dueMs - performance.now();
            if (dLeft <= 0) {
                state.dueMs = Infinity;
                Module._zvk_scheduler_due(pScheduler);
            } else if (dLeft > 2) {
                state.timer = setTimeout(() => {
                    state.timer = undefined;
                    state.post();
                }, dLeft - 1);
            } else {
                state.post();
            }
        };
        Module.zvkSchedulers.set(pScheduler, state);
    }
    state.dueMs = dDueMs;
    clearTimeout(state.timer);
    state.timer = undefined;
    state.post();
});

EM_JS(void, zvk_scheduler_forget, (CBrowserScheduler* pScheduler), {
    const state = Module.zvkSchedulers && Module.zvkSchedulers.get(pScheduler);
    if (!state)
        return;
    clearTimeout(state.timer);
    state.channel.port1.onmessage = null;
    Module.zvkSchedulers.delete(pScheduler);
});

extern "C" EMSCRIPTEN_KEEPALIVE void zvk_scheduler_due(CBrowserScheduler* pScheduler)
{
    pScheduler->OnDue();
}

CBrowserScheduler::CBrowserScheduler() = default;

CBrowserScheduler::~CBrowserScheduler()
{
    zvk_scheduler_forget(this);
}

void CBrowserScheduler::RunAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    const double dDue = emscripten_get_now() + static_cast<double>(delay.count());
    m_work.emplace(std::pair(dDue, m_nWorkSeq++), std::move(work));
    Arm();
}

void CBrowserScheduler::OnDue()
{
    m_dArmedFor = -1;
    // Work given while this runs waits for its own turn, even when due at once.
    const double dNow = emscripten_get_now();
    const std::uint64_t nLastSeq = m_nWorkSeq;
    while (!m_work.empty() && m_work.begin()->first.first <= dNow && m_work.begin()->first.second < nLastSeq) {
        auto work = std::move(m_work.begin()->second);
        m_work.erase(m_work.begin());
        work();
    }
    Arm();
}

void CBrowserScheduler::Arm()
{
    if (m_work.empty())
        return;
    const double dDue = m_work.begin()->first.first;
    if (m_dArmedFor >= 0 && m_dArmedFor <= dDue)
        return;
    m_dArmedFor = dDue;
    zvk_scheduler_arm(this, dDue);
}

std::unique_ptr<CWorkScheduler> CreateDeviceScheduler()
{
    return std::make_unique<CBrowserScheduler>();
}
