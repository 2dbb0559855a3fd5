#pragma once

// The frame's part in a run of the engine without the application: timer 1
// on 10122 and 10123, its ticks as 10121. It also notes when an update has
// ended, for rigs without a form to hear it.

#include "engine/commands.h"
#include "platform/command_target.h"
#include "platform/loop.h"

class CTickFrame final : public CCommandTarget, public CTimerTarget {
public:
    explicit CTickFrame(CLoop& loop) : m_loop(loop) {}

    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        if (nCommand == Cmd::StartTick)
            m_loop.StartTimer(1, 500);
        else if (nCommand == Cmd::StopTick)
            m_loop.StopTimer(1);
        else if (nCommand == Cmd::UpdateEnded)
            m_bUpdateEnded = true;
        else
            return false;
        return true;
    }

    void OnTimer(int nTimerId) override
    {
        if (nTimerId == 1)
            m_loop.Post(Cmd::Tick);
    }

    bool m_bUpdateEnded = false;

private:
    CLoop& m_loop;
};
