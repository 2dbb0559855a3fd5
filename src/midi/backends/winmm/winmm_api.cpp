/*
 * Forwards each call straight to the WinMM function of the same name and returns its answer
 * unchanged, with no state, lock or error handling of its own.
 */
#include "midi/backends/winmm/winmm_api.h"

UINT CWinMMSystemApi::MidiInGetNumDevs()
{
    return midiInGetNumDevs();
}

MMRESULT CWinMMSystemApi::MidiInGetDevCapsA(UINT_PTR nDevice, LPMIDIINCAPSA pCaps, UINT nCapsSize)
{
    // The A form gives the name in plain CHARs, which is what the backend's PortName takes.
    return midiInGetDevCapsA(nDevice, pCaps, nCapsSize);
}

MMRESULT CWinMMSystemApi::MidiInOpen(LPHMIDIIN phMidiIn, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR nInstance,
                                     DWORD nFlags)
{
    return midiInOpen(phMidiIn, nDevice, nCallback, nInstance, nFlags);
}

MMRESULT CWinMMSystemApi::MidiInPrepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize)
{
    return midiInPrepareHeader(hMidiIn, pHeader, nHeaderSize);
}

MMRESULT CWinMMSystemApi::MidiInUnprepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize)
{
    return midiInUnprepareHeader(hMidiIn, pHeader, nHeaderSize);
}

MMRESULT CWinMMSystemApi::MidiInAddBuffer(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize)
{
    // Also runs on the system's thread, when the receiver queues a returned buffer again from the
    // callback.
    return midiInAddBuffer(hMidiIn, pHeader, nHeaderSize);
}

MMRESULT CWinMMSystemApi::MidiInStart(HMIDIIN hMidiIn)
{
    return midiInStart(hMidiIn);
}

MMRESULT CWinMMSystemApi::MidiInStop(HMIDIIN hMidiIn)
{
    // CWinMMInput::Stop takes MMSYSERR_NODRIVER from here as a device that has gone, and no other
    // error.
    return midiInStop(hMidiIn);
}

MMRESULT CWinMMSystemApi::MidiInReset(HMIDIIN hMidiIn)
{
    return midiInReset(hMidiIn);
}

MMRESULT CWinMMSystemApi::MidiInClose(HMIDIIN hMidiIn)
{
    // WinMM refuses to close an input with buffers still queued, which is why the input resets the
    // port first.
    return midiInClose(hMidiIn);
}

UINT CWinMMSystemApi::MidiOutGetNumDevs()
{
    return midiOutGetNumDevs();
}

MMRESULT CWinMMSystemApi::MidiOutGetDevCapsA(UINT_PTR nDevice, LPMIDIOUTCAPSA pCaps, UINT nCapsSize)
{
    // Output index -1 arrives as 0xFFFFFFFF, the value of MIDI_MAPPER, and so describes the
    // mapper.
    return midiOutGetDevCapsA(nDevice, pCaps, nCapsSize);
}

MMRESULT CWinMMSystemApi::MidiOutOpen(LPHMIDIOUT phMidiOut, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR nInstance,
                                      DWORD nFlags)
{
    return midiOutOpen(phMidiOut, nDevice, nCallback, nInstance, nFlags);
}

MMRESULT CWinMMSystemApi::MidiOutPrepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize)
{
    return midiOutPrepareHeader(hMidiOut, pHeader, nHeaderSize);
}

MMRESULT CWinMMSystemApi::MidiOutUnprepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize)
{
    return midiOutUnprepareHeader(hMidiOut, pHeader, nHeaderSize);
}

MMRESULT CWinMMSystemApi::MidiOutLongMsg(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize)
{
    // May return before the bytes are sent, so the header and its data must stay in place until
    // the system is done with them.
    return midiOutLongMsg(hMidiOut, pHeader, nHeaderSize);
}

MMRESULT CWinMMSystemApi::MidiOutReset(HMIDIOUT hMidiOut)
{
    return midiOutReset(hMidiOut);
}

MMRESULT CWinMMSystemApi::MidiOutClose(HMIDIOUT hMidiOut)
{
    return midiOutClose(hMidiOut);
}
