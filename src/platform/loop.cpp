/*
 * Queues commands under a mutex and routes each to the first target that accepts it. A derived
 * loop learns of a post through OnPosted, then draws commands with TakeCommand and passes them to
 * Dispatch. The mutex guards the queue, the window flag and the exit code, but not the target
 * pointers.
 */
#include "loop.h"

void CLoop::SetTarget(ETarget eTarget, CCommandTarget* pTarget)
{
    m_apTargets[static_cast<std::size_t>(eTarget)] = pTarget;
}

void CLoop::SetTimerTarget(CTimerTarget* pTarget)
{
    m_pTimerTarget = pTarget;
}

void CLoop::SetMainWindow(bool bExists)
{
    std::lock_guard lock(m_mutex);
    m_bMainWindow = bExists;
    if (!bExists)
        m_queue.clear();
}

bool CLoop::HasMainWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_bMainWindow;
}

bool CLoop::Post(std::uint32_t nCommand, std::intptr_t lParam)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_bMainWindow)
            return false;
        m_queue.push_back({nCommand, lParam});
    }
    // Runs after the lock is released: the mutex is not recursive, so an override calling
    // HasCommands would otherwise deadlock.
    OnPosted();
    return true;
}

std::optional<CLoop::SCommand> CLoop::TakeCommand()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return std::nullopt;
    SCommand command = m_queue.front();
    m_queue.pop_front();
    return command;
}

bool CLoop::HasCommands() const
{
    std::lock_guard lock(m_mutex);
    return !m_queue.empty();
}

void CLoop::Dispatch(const SCommand& command)
{
    // Form is asked first and App last; a command that no target accepts is dropped.
    for (CCommandTarget* pTarget : m_apTargets) {
        if (pTarget && pTarget->OnCommand(command.nCommand, command.lParam))
            return;
    }
}

void CLoop::DeliverTimer(int nTimerId)
{
    if (m_pTimerTarget)
        m_pTimerTarget->OnTimer(nTimerId);
}

void CLoop::Quit(int nExitCode)
{
    std::lock_guard lock(m_mutex);
    m_nExitCode = nExitCode;
}

std::optional<int> CLoop::ExitCode() const
{
    std::lock_guard lock(m_mutex);
    return m_nExitCode;
}
