#include "platform/browser/browser_loop.h"

#include <emscripten.h>

// The page's side, kept by the loop's address: one MessageChannel for the
// commands' turns and one interval per timer.
EM_JS(void, zvk_loop_attach, (CBrowserLoop* pLoop), {
    Module.zvkLoops = Module.zvkLoops || new Map();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => Module._zvk_loop_wake(pLoop);
    Module.zvkLoops.set(pLoop, { channel: channel, pauseChannel: new MessageChannel(), timers: new Map() });
});

EM_JS(void, zvk_loop_request_wake, (CBrowserLoop* pLoop), {
    Module.zvkLoops.get(pLoop).channel.port2.postMessage(0);
});

EM_JS(void, zvk_loop_start_timer, (CBrowserLoop* pLoop, int nTimerId, int nMs), {
    const timers = Module.zvkLoops.get(pLoop).timers;
    clearInterval(timers.get(nTimerId));
    timers.set(nTimerId, setInterval(() => Module._zvk_loop_timer(pLoop, nTimerId), nMs));
});

EM_JS(void, zvk_loop_stop_timer, (CBrowserLoop* pLoop, int nTimerId), {
    const state = Module.zvkLoops && Module.zvkLoops.get(pLoop);
    if (!state)
        return;
    clearInterval(state.timers.get(nTimerId));
    state.timers.delete(nTimerId);
});

EM_JS(void, zvk_loop_forget, (CBrowserLoop* pLoop), {
    const state = Module.zvkLoops && Module.zvkLoops.get(pLoop);
    if (!state)
        return;
    for (const handle of state.timers.values())
        clearInterval(handle);
    state.channel.port1.onmessage = null;
    Module.zvkLoops.delete(pLoop);
});

// A pause: the browser's timer is armed a millisecond early, since it fires
// late by up to about one, and the rest is waited out in message turns,
// between which the page's other tasks still run. The loop's own channel
// for pauses serves every one of them: making a channel is not free.
EM_ASYNC_JS(void, zvk_loop_sleep_until, (CBrowserLoop* pLoop, double dUntilMs), {
    const channel = Module.zvkLoops.get(pLoop).pauseChannel;
    await new Promise((resolve) => {
        const check = () => {
            const dLeft = dUntilMs - performance.now();
            if (dLeft <= 0) {
                channel.port1.onmessage = null;
                resolve();
            } else if (dLeft > 2) {
                setTimeout(() => channel.port2.postMessage(0), dLeft - 1);
            } else {
                channel.port2.postMessage(0);
            }
        };
        channel.port1.onmessage = check;
        check();
    });
});

extern "C" {

EMSCRIPTEN_KEEPALIVE void zvk_loop_wake(CBrowserLoop* pLoop)
{
    pLoop->OnWake();
}

EMSCRIPTEN_KEEPALIVE void zvk_loop_timer(CBrowserLoop* pLoop, int nTimerId)
{
    pLoop->OnTimerTick(nTimerId);
}

}  // extern "C"

CBrowserLoop::CBrowserLoop() : m_dStartMs(emscripten_get_now())
{
    zvk_loop_attach(this);
}

CBrowserLoop::~CBrowserLoop()
{
    zvk_loop_forget(this);
}

void CBrowserLoop::OnPosted()
{
    RequestWake();
}

void CBrowserLoop::RequestWake()
{
    if (m_bWakeRequested)
        return;
    m_bWakeRequested = true;
    zvk_loop_request_wake(this);
}

// Commands and owed ticks are handled in turns of a few milliseconds, so
// that the page repaints and takes input between them as a window does
// between its messages, without a task's cost for every one of them.
void CBrowserLoop::OnWake()
{
    m_bWakeRequested = false;
    const double dTurnEnd = emscripten_get_now() + kTurnMs;
    // The suspension's end asks for the next turn.
    while (!m_bSuspended && !ExitCode() && emscripten_get_now() < dTurnEnd) {
        if (!m_owedTicks.empty()) {
            const int nTimerId = *m_owedTicks.begin();
            m_owedTicks.erase(m_owedTicks.begin());
            DeliverTimer(nTimerId);
        } else if (const auto command = TakeCommand()) {
            Dispatch(*command);
        } else {
            return;
        }
    }
    if (!m_bSuspended && !ExitCode() && (HasCommands() || !m_owedTicks.empty()))
        RequestWake();
}

void CBrowserLoop::OnTimerTick(int nTimerId)
{
    if (!m_runningTimers.contains(nTimerId) || ExitCode())
        return;
    if (m_bSuspended) {
        m_owedTicks.insert(nTimerId);
        return;
    }
    DeliverTimer(nTimerId);
}

void CBrowserLoop::StartTimer(int nTimerId, int nMs)
{
    m_runningTimers.insert(nTimerId);
    m_owedTicks.erase(nTimerId);
    zvk_loop_start_timer(this, nTimerId, nMs);
}

void CBrowserLoop::StopTimer(int nTimerId)
{
    m_runningTimers.erase(nTimerId);
    m_owedTicks.erase(nTimerId);
    zvk_loop_stop_timer(this, nTimerId);
}

bool CBrowserLoop::IsTimerRunning(int nTimerId) const
{
    return m_runningTimers.contains(nTimerId);
}

void CBrowserLoop::Pause(int nMs)
{
    const CSuspension suspension(*this);
    zvk_loop_sleep_until(this, emscripten_get_now() + nMs);
}

std::chrono::milliseconds CBrowserLoop::Now() const
{
    return std::chrono::milliseconds(static_cast<std::int64_t>(emscripten_get_now() - m_dStartMs));
}

void CBrowserLoop::Warn(const std::string& strText)
{
    if (m_onWarning)
        m_onWarning(strText);
}

void CBrowserLoop::Quit(int nExitCode)
{
    CLoop::Quit(nExitCode);
    for (const int nTimerId : m_runningTimers)
        zvk_loop_stop_timer(this, nTimerId);
    m_runningTimers.clear();
    m_owedTicks.clear();
    if (m_onQuit)
        m_onQuit(nExitCode);
}

CBrowserLoop::CSuspension::CSuspension(CBrowserLoop& loop) : m_loop(loop)
{
    m_loop.m_bSuspended = true;
}

CBrowserLoop::CSuspension::~CSuspension()
{
    m_loop.m_bSuspended = false;
    if (m_loop.HasCommands() || !m_loop.m_owedTicks.empty())
        m_loop.RequestWake();
}
