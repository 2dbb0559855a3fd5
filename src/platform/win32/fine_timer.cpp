#include "platform/fine_timer.h"

#include <windows.h>
#include <timeapi.h>

namespace {

constexpr UINT kPeriodMs = 1;

}  // namespace

CFineTimer::CFineTimer() : m_bFine(::timeBeginPeriod(kPeriodMs) == TIMERR_NOERROR) {}

CFineTimer::~CFineTimer()
{
    // Each granted request is ended once; the system keeps the finest any
    // program still asks for.
    if (m_bFine)
        ::timeEndPeriod(kPeriodMs);
}
