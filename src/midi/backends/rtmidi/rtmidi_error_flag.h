#pragma once

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <string>

// Takes RtMidi's error reports in place of its printing and throwing: the
// transport's failures are silent and show only in the results of its calls.
class CRtMidiErrorFlag {
public:
    void Attach(RtMidi& midi);
    // Whether an error was reported since the last call.
    bool Take();

private:
    static void OnError(RtMidiError::Type eType, const std::string& strText, void* pFlag);

    std::atomic<bool> m_bFailed{false};
};
