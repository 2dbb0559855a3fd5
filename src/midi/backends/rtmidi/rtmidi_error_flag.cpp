/*
 * Latches RtMidi's error reports, debug warnings aside, in a flag that Take reads and clears in
 * one step.
 */
#include "midi/backends/rtmidi/rtmidi_error_flag.h"

void CRtMidiErrorFlag::Attach(RtMidi& midi)
{
    // RtMidi keeps this address, so the flag must neither move nor die while the RtMidi object can
    // still report.
    midi.setErrorCallback(&OnError, this);
}

bool CRtMidiErrorFlag::Take()
{
    return m_bFailed.exchange(false);
}

void CRtMidiErrorFlag::OnError(RtMidiError::Type eType, const std::string&, void* pFlag)
{
    if (eType != RtMidiError::DEBUG_WARNING)
        static_cast<CRtMidiErrorFlag*>(pFlag)->m_bFailed = true;
}
