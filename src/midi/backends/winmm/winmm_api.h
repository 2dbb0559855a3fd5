/*
 * Puts an abstract class between the MIDI backend and WinMM, with one implementation that calls
 * the system. The backend shares ownership of it with each input and its receiver, so it lives as
 * long as any of them. An input is opened, its buffers are prepared and added, and then it is
 * started; it is taken down by reset, unprepare and close, in that order.
 */
#pragma once

// windows.h must leave std::min and std::max alone.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

// The WinMM functions the backend calls, one for one and with the same
// arguments, so that a test can put a scripted driver behind the backend.
// Counts and capabilities may be asked from any thread.
class CWinMMApi {
public:
    virtual ~CWinMMApi() = default;

    virtual UINT MidiInGetNumDevs() = 0;
    virtual MMRESULT MidiInGetDevCapsA(UINT_PTR nDevice, LPMIDIINCAPSA pCaps, UINT nCapsSize) = 0;
    // The input passes the address of CWinMMReceiver::OnMidiIn as nCallback and its receiver as
    // nInstance, and the callback casts nInstance back, so it must arrive unchanged. The answer
    // MMSYSERR_ALLOCATED is what the backend reports as a port in use.
    virtual MMRESULT MidiInOpen(LPHMIDIIN phMidiIn, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR nInstance,
                                DWORD nFlags) = 0;
    virtual MMRESULT MidiInPrepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) = 0;
    // Belongs after the system has handed the buffer back. If it fails, the receiver goes on
    // counting the header as prepared.
    virtual MMRESULT MidiInUnprepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) = 0;
    // An implementation must not call back from inside this call: the receiver holds its mutex
    // here, and the callback takes the same one.
    virtual MMRESULT MidiInAddBuffer(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) = 0;
    virtual MMRESULT MidiInStart(HMIDIIN hMidiIn) = 0;
    virtual MMRESULT MidiInStop(HMIDIIN hMidiIn) = 0;
    // Each queued buffer has to come back as MIM_LONGDATA or MIM_LONGERROR. With 3 queued the
    // receiver counts 2, 1, 0 and wakes the closing thread at 0; if one is missing, that thread
    // waits out its timeout.
    virtual MMRESULT MidiInReset(HMIDIIN hMidiIn) = 0;
    // Any answer but MMSYSERR_NOERROR makes the input leave its receiver allocated, since
    // callbacks may still arrive.
    virtual MMRESULT MidiInClose(HMIDIIN hMidiIn) = 0;

    virtual UINT MidiOutGetNumDevs() = 0;
    virtual MMRESULT MidiOutGetDevCapsA(UINT_PTR nDevice, LPMIDIOUTCAPSA pCaps, UINT nCapsSize) = 0;
    virtual MMRESULT MidiOutOpen(LPHMIDIOUT phMidiOut, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR nInstance,
                                 DWORD nFlags) = 0;
    virtual MMRESULT MidiOutPrepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) = 0;
    virtual MMRESULT MidiOutUnprepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) = 0;
    virtual MMRESULT MidiOutLongMsg(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) = 0;
    virtual MMRESULT MidiOutReset(HMIDIOUT hMidiOut) = 0;
    virtual MMRESULT MidiOutClose(HMIDIOUT hMidiOut) = 0;
};

// The system's own WinMM.
class CWinMMSystemApi final : public CWinMMApi {
public:
    UINT MidiInGetNumDevs() override;
    MMRESULT MidiInGetDevCapsA(UINT_PTR nDevice, LPMIDIINCAPSA pCaps, UINT nCapsSize) override;
    MMRESULT MidiInOpen(LPHMIDIIN phMidiIn, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR nInstance,
                        DWORD nFlags) override;
    MMRESULT MidiInPrepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) override;
    MMRESULT MidiInUnprepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) override;
    MMRESULT MidiInAddBuffer(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) override;
    MMRESULT MidiInStart(HMIDIIN hMidiIn) override;
    MMRESULT MidiInStop(HMIDIIN hMidiIn) override;
    MMRESULT MidiInReset(HMIDIIN hMidiIn) override;
    MMRESULT MidiInClose(HMIDIIN hMidiIn) override;

    UINT MidiOutGetNumDevs() override;
    MMRESULT MidiOutGetDevCapsA(UINT_PTR nDevice, LPMIDIOUTCAPSA pCaps, UINT nCapsSize) override;
    MMRESULT MidiOutOpen(LPHMIDIOUT phMidiOut, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR nInstance,
                         DWORD nFlags) override;
    MMRESULT MidiOutPrepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) override;
    MMRESULT MidiOutUnprepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) override;
    MMRESULT MidiOutLongMsg(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) override;
    MMRESULT MidiOutReset(HMIDIOUT hMidiOut) override;
    MMRESULT MidiOutClose(HMIDIOUT hMidiOut) override;
};
