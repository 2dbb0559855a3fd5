/*
 * Plays the WinMM system for MIDI port code, following an SScript that fixes the ports, the
 * results and the moment buffers come back. An input buffer is prepared, queued, filled by Play or
 * Return and handed to the program's callback; an output message is copied when sent and stays
 * pending until CompleteLocked marks it done. One mutex guards both states, and the input callback
 * runs with it released because the program may call straight back in. Tests then read the input
 * record, the output events and the refusal count.
 */
#pragma once

#include "midi/backends/winmm/winmm_api.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A scripted WinMM driver with one input and one output port open at a time.
// It keeps the rules of the system that a program can break: a header must be
// prepared before it is queued or sent, a header the driver holds cannot be
// unprepared, a port cannot be closed while it holds buffers, and a stale
// handle is refused. Each call it refuses is counted. Like Windows it
// confirms an input's open and close through the callback inside those calls.
class CFakeWinMMDriver final : public CWinMMApi {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A result other than MMSYSERR_NOERROR is returned as the port's own failure and leaves the
    // refusal count alone.
    struct SPort {
        std::string strName{};
        MMRESULT nCapsResult = MMSYSERR_NOERROR;
        MMRESULT nOpenResult = MMSYSERR_NOERROR;
    };
    // How the input's reset hands back the queued buffers.
    enum class EReturn { DuringReset, LaterOnDriverThread, ResetFails };
    // When the system marks an outgoing message done.
    enum class EDone { OnReturn, LaterOnDriverThread, OnReset, Never };

    struct SScript {
        std::vector<SPort> aInputs{};
        std::vector<SPort> aOutputs{};
        std::optional<std::string> strMapper{};
        EReturn eReturn = EReturn::DuringReset;
        MMRESULT nStopResult = MMSYSERR_NOERROR;
        EDone eDone = EDone::OnReturn;
    };

    // What became of the input that was opened last.
    struct SInputRecord {
        bool bOpen = false;
        bool bClosed = false;
        std::size_t nQueuedAtStart = 0;
        // Filled in by Input() at the moment of asking.
        std::size_t nPrepared = 0;
        int nAddsAfterReset = 0;
        // Bytes played before the start, after a reset or while no buffer was queued.
        std::size_t nDroppedBytes = 0;
    };

    explicit CFakeWinMMDriver(SScript script) : m_script(std::move(script)) {}
    CFakeWinMMDriver(const CFakeWinMMDriver&) = delete;
    CFakeWinMMDriver& operator=(const CFakeWinMMDriver&) = delete;
    ~CFakeWinMMDriver() override
    {
        // A delayed return or completion still uses this object, so its thread must end before the
        // members go. The target of the input callback has to live that long too.
        for (std::thread& thread : m_aThreads)
            thread.join();
    }

    // The device sends: the bytes fill the queued buffers in turn, and a
    // buffer goes back when it is full or holds an F7, as Wine does. Bytes
    // that find no buffer queued are lost.
    void Play(const Bytes& abStream)
    {
        for (std::uint8_t nByte : abStream) {
            MIDIHDR* pDone = nullptr;
            {
                // Held for one byte at a time and released before the callback, which may queue
                // the buffer again through MidiInAddBuffer and needs this mutex.
                std::lock_guard lock(m_mutex);
                if (!m_in.bStarted || m_in.queue.empty()) {
                    ++m_record.nDroppedBytes;
                    continue;
                }
                MIDIHDR& header = *m_in.queue.front();
                header.lpData[header.dwBytesRecorded++] = static_cast<CHAR>(nByte);
                // With two buffers of 4 bytes, F0 01 02 03 04 F7 comes back as F0 01 02 03 and
                // then 04 F7. Bytes that meet neither condition stay in the front buffer, and the
                // next Play continues behind them.
                if (header.dwBytesRecorded == header.dwBufferLength || nByte == 0xF7)
                    pDone = TakeFrontLocked();
            }
            if (pDone)
                CallIn(MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(pDone));
        }
    }

    // Hands back the next queued buffer holding exactly these bytes.
    bool Return(const Bytes& abData, UINT nMessage = MIM_LONGDATA)
    {
        MIDIHDR* pDone = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // On false nothing was written and no callback ran. The start is not required here,
            // and bytes Play had already put in the front buffer are replaced.
            if (m_in.queue.empty() || m_in.queue.front()->dwBufferLength < abData.size())
                return false;
            MIDIHDR& header = *m_in.queue.front();
            std::memcpy(header.lpData, abData.data(), abData.size());
            header.dwBytesRecorded = static_cast<DWORD>(abData.size());
            pDone = TakeFrontLocked();
        }
        CallIn(nMessage, reinterpret_cast<DWORD_PTR>(pDone));
        return true;
    }

    // A message of the input's own, such as a short message.
    void Call(UINT nMessage, DWORD_PTR nParam1) { CallIn(nMessage, nParam1); }

    SInputRecord Input() const
    {
        std::lock_guard lock(m_mutex);
        SInputRecord record = m_record;
        // Closing does not empty the set, so headers left prepared at the close are still counted
        // until the next open.
        record.nPrepared = m_in.prepared.size();
        return record;
    }
    // What the output did, in order: prepare, send, done, unprepare, reset, close.
    std::vector<std::string> OutputEvents() const
    {
        std::lock_guard lock(m_mutex);
        return m_out.astrEvents;
    }
    std::vector<Bytes> Sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_out.aSent;
    }
    std::optional<UINT> OpenedOutput() const
    {
        std::lock_guard lock(m_mutex);
        return m_out.nDevice;
    }
    // Calls refused because they broke the rules.
    int Refusals() const { return m_nRefusals; }
    // Messages whose bytes changed while the system still sent them.
    int Overwritten() const { return m_nOverwritten; }

    UINT MidiInGetNumDevs() override { return static_cast<UINT>(m_script.aInputs.size()); }

    MMRESULT MidiInGetDevCapsA(UINT_PTR nDevice, LPMIDIINCAPSA pCaps, UINT nCapsSize) override
    {
        // An unknown device is an ordinary answer and is not counted; a wrong structure size is
        // the caller's mistake and is.
        if (nDevice >= m_script.aInputs.size())
            return MMSYSERR_BADDEVICEID;
        if (nCapsSize != sizeof(MIDIINCAPSA))
            return Refuse(MMSYSERR_INVALPARAM);
        return FillName(m_script.aInputs[nDevice], pCaps->szPname);
    }

    MMRESULT MidiInOpen(LPHMIDIIN phMidiIn, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR nInstance,
                        DWORD nFlags) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (nDevice >= m_script.aInputs.size())
                return MMSYSERR_BADDEVICEID;
            if (m_script.aInputs[nDevice].nOpenResult != MMSYSERR_NOERROR)
                return m_script.aInputs[nDevice].nOpenResult;
            // A second open or another kind of callback breaks the rules; the missing port and the
            // scripted failure above do not.
            if (nFlags != CALLBACK_FUNCTION || m_in.bOpen)
                return Refuse(MMSYSERR_INVALFLAG);
            // Drops the queue, the prepared headers and the reset mark of the previous opening.
            m_in = {};
            m_in.bOpen = true;
            m_in.hMidiIn = NewHandle<HMIDIIN>();
            m_in.nCallback = nCallback;
            m_in.nInstance = nInstance;
            m_record = {};
            m_record.bOpen = true;
            *phMidiIn = m_in.hMidiIn;
        }
        // The caller's handle is stored by now, and the lock has been released because CallIn
        // takes it again.
        CallIn(MIM_OPEN, 0);
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInPrepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenInput(hMidiIn) || nHeaderSize != sizeof(MIDIHDR))
            return Refuse(MMSYSERR_INVALHANDLE);
        pHeader->dwFlags |= MHDR_PREPARED;
        m_in.prepared.insert(pHeader);
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInUnprepareHeader(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenInput(hMidiIn) || nHeaderSize != sizeof(MIDIHDR))
            return Refuse(MMSYSERR_INVALHANDLE);
        // TakeFrontLocked clears this flag before the callback, so a header may be unprepared from
        // within it.
        if (pHeader->dwFlags & MHDR_INQUEUE)
            return Refuse(MIDIERR_STILLPLAYING);
        pHeader->dwFlags &= ~MHDR_PREPARED;
        m_in.prepared.erase(pHeader);
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInAddBuffer(HMIDIIN hMidiIn, LPMIDIHDR pHeader, UINT nHeaderSize) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenInput(hMidiIn) || nHeaderSize != sizeof(MIDIHDR))
            return Refuse(MMSYSERR_INVALHANDLE);
        // The set decides, not the flag: a header prepared under an earlier opening may still
        // carry MHDR_PREPARED, but it is refused because the new opening emptied the set.
        if (!m_in.prepared.contains(pHeader))
            return Refuse(MIDIERR_UNPREPARED);
        if (pHeader->dwFlags & MHDR_INQUEUE)
            return Refuse(MIDIERR_STILLPLAYING);
        // The mark lasts until the next open, so a buffer that a callback queues again during the
        // reset counts as well.
        if (m_in.bReset)
            ++m_record.nAddsAfterReset;
        pHeader->dwFlags = (pHeader->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
        pHeader->dwBytesRecorded = 0;
        m_in.queue.push_back(pHeader);
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInStart(HMIDIIN hMidiIn) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenInput(hMidiIn))
            return Refuse(MMSYSERR_INVALHANDLE);
        m_in.bStarted = true;
        // A snapshot of the buffers ready at this moment; later additions do not change it,
        // another start does.
        m_record.nQueuedAtStart = m_in.queue.size();
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInStop(HMIDIIN hMidiIn) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenInput(hMidiIn))
            return Refuse(MMSYSERR_INVALHANDLE);
        return m_script.nStopResult;
    }

    MMRESULT MidiInReset(HMIDIIN hMidiIn) override
    {
        std::size_t nCount = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!IsOpenInput(hMidiIn))
                return Refuse(MMSYSERR_INVALHANDLE);
            if (m_script.eReturn == EReturn::ResetFails)
                return MMSYSERR_ERROR;
            // Both marks are set before a buffer goes back, so a callback that queues again is
            // counted and Play drops further bytes.
            m_in.bReset = true;
            m_in.bStarted = false;
            if (m_script.eReturn == EReturn::LaterOnDriverThread) {
                // The number of buffers is fixed now, so ones added during the 20 ms are queued
                // behind them. The new thread needs the mutex only after its sleep, when the reset
                // has normally returned.
                m_aThreads.emplace_back([this, nCount = m_in.queue.size()] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    ReturnQueued(nCount);
                });
                return MMSYSERR_NOERROR;
            }
            nCount = m_in.queue.size();
        }
        // Here the callbacks run on the caller's own thread before the reset returns, so a program
        // that holds a lock its callback needs would hang.
        ReturnQueued(nCount);
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiInClose(HMIDIIN hMidiIn) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (!IsOpenInput(hMidiIn))
                return Refuse(MMSYSERR_INVALHANDLE);
            if (!m_in.queue.empty())
                return Refuse(MIDIERR_STILLPLAYING);
        }
        // The input still counts as open while MIM_CLOSE is delivered; the handle goes stale only
        // afterwards.
        CallIn(MIM_CLOSE, 0);
        std::lock_guard lock(m_mutex);
        m_in.bOpen = false;
        m_record.bOpen = false;
        m_record.bClosed = true;
        return MMSYSERR_NOERROR;
    }

    UINT MidiOutGetNumDevs() override { return static_cast<UINT>(m_script.aOutputs.size()); }

    MMRESULT MidiOutGetDevCapsA(UINT_PTR nDevice, LPMIDIOUTCAPSA pCaps, UINT nCapsSize) override
    {
        if (nCapsSize != sizeof(MIDIOUTCAPSA))
            return Refuse(MMSYSERR_INVALPARAM);
        // The mapper is not part of MidiOutGetNumDevs. Without a scripted name its number falls
        // through to the range check and is answered as a bad device.
        if (nDevice == MIDI_MAPPER && m_script.strMapper)
            return FillName({.strName = *m_script.strMapper}, pCaps->szPname);
        if (nDevice >= m_script.aOutputs.size())
            return MMSYSERR_BADDEVICEID;
        return FillName(m_script.aOutputs[nDevice], pCaps->szPname);
    }

    MMRESULT MidiOutOpen(LPHMIDIOUT phMidiOut, UINT nDevice, DWORD_PTR nCallback, DWORD_PTR, DWORD nFlags) override
    {
        std::lock_guard lock(m_mutex);
        if (nDevice == MIDI_MAPPER ? !m_script.strMapper : nDevice >= m_script.aOutputs.size())
            return MMSYSERR_BADDEVICEID;
        // The mapper has no entry in the list, so it must be ruled out before the index is used.
        if (nDevice != MIDI_MAPPER && m_script.aOutputs[nDevice].nOpenResult != MMSYSERR_NOERROR)
            return m_script.aOutputs[nDevice].nOpenResult;
        if ((nFlags != CALLBACK_NULL && nFlags != CALLBACK_EVENT) || m_out.bOpen)
            return Refuse(MMSYSERR_INVALFLAG);
        // Unlike the input's, this state is not cleared: events and sent messages gather over
        // several openings.
        m_out.bOpen = true;
        m_out.hMidiOut = NewHandle<HMIDIOUT>();
        m_out.nDevice = nDevice;
        // With CALLBACK_EVENT the callback value is the event's handle. It is signalled for the
        // open as well, so a waiter has to tell that signal from a finished message.
        m_out.hEvent = nFlags == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(nCallback) : nullptr;
        *phMidiOut = m_out.hMidiOut;
        // MOM_OPEN.
        SetOutputEvent();
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiOutPrepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenOutput(hMidiOut) || nHeaderSize != sizeof(MIDIHDR))
            return Refuse(MMSYSERR_INVALHANDLE);
        if (pHeader == m_out.pPending)
            return Refuse(MIDIERR_STILLPLAYING);
        pHeader->dwFlags |= MHDR_PREPARED;
        m_out.astrEvents.push_back("prepare");
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiOutUnprepareHeader(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenOutput(hMidiOut) || nHeaderSize != sizeof(MIDIHDR))
            return Refuse(MMSYSERR_INVALHANDLE);
        if (pHeader == m_out.pPending)
            return Refuse(MIDIERR_STILLPLAYING);
        pHeader->dwFlags &= ~MHDR_PREPARED;
        m_out.astrEvents.push_back("unprepare");
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiOutLongMsg(HMIDIOUT hMidiOut, LPMIDIHDR pHeader, UINT nHeaderSize) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenOutput(hMidiOut) || nHeaderSize != sizeof(MIDIHDR))
            return Refuse(MMSYSERR_INVALHANDLE);
        // On this side the flag decides and no set is kept.
        if (!(pHeader->dwFlags & MHDR_PREPARED))
            return Refuse(MIDIERR_UNPREPARED);
        if (m_out.pPending)
            return Refuse(MIDIERR_NOTREADY);
        const auto* pData = reinterpret_cast<const std::uint8_t*>(pHeader->lpData);
        // The copy serves Sent() and lets CompleteLocked see whether the program changed the
        // buffer too early.
        m_out.aSent.emplace_back(pData, pData + pHeader->dwBufferLength);
        m_out.astrEvents.push_back("send");
        pHeader->dwFlags = (pHeader->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
        m_out.pPending = pHeader;
        if (m_script.eDone == EDone::OnReturn) {
            // Done before the call returns, so the events read send, done.
            CompleteLocked();
        } else if (m_script.eDone == EDone::LaterOnDriverThread) {
            m_aThreads.emplace_back([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::lock_guard lock(m_mutex);
                // Does nothing when a reset has completed the message meanwhile and no other is
                // pending.
                CompleteLocked();
            });
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiOutReset(HMIDIOUT hMidiOut) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenOutput(hMidiOut))
            return Refuse(MMSYSERR_INVALHANDLE);
        // Logged first, so a message ended by the reset reads reset, done.
        m_out.astrEvents.push_back("reset");
        if (m_script.eDone != EDone::Never)
            CompleteLocked();
        return MMSYSERR_NOERROR;
    }

    MMRESULT MidiOutClose(HMIDIOUT hMidiOut) override
    {
        std::lock_guard lock(m_mutex);
        if (!IsOpenOutput(hMidiOut))
            return Refuse(MMSYSERR_INVALHANDLE);
        if (m_out.pPending)
            return Refuse(MIDIERR_STILLPLAYING);
        m_out.bOpen = false;
        m_out.astrEvents.push_back("close");
        // MOM_CLOSE.
        SetOutputEvent();
        // Dropped after the last signal, so a handle the program then closes is not used again.
        m_out.hEvent = nullptr;
        return MMSYSERR_NOERROR;
    }

private:
    struct SInputState {
        bool bOpen = false;
        bool bStarted = false;
        bool bReset = false;
        HMIDIIN hMidiIn = nullptr;
        DWORD_PTR nCallback = 0;
        DWORD_PTR nInstance = 0;
        std::deque<MIDIHDR*> queue;
        std::set<MIDIHDR*> prepared;
    };
    struct SOutputState {
        bool bOpen = false;
        HMIDIOUT hMidiOut = nullptr;
        std::optional<UINT> nDevice;
        MIDIHDR* pPending = nullptr;
        // Opened with CALLBACK_EVENT: set on open, close and each header done.
        HANDLE hEvent = nullptr;
        std::vector<std::string> astrEvents;
        std::vector<Bytes> aSent;
    };

    template <typename THandle>
    THandle NewHandle()
    {
        // Counting up from 1 gives a handle that is not null and that no earlier opening of input
        // or output had, which is how a stale one is recognised. Both callers hold the mutex.
        return reinterpret_cast<THandle>(static_cast<std::uintptr_t>(++m_nLastHandle));
    }

    MMRESULT Refuse(MMRESULT nResult)
    {
        ++m_nRefusals;
        return nResult;
    }

    static MMRESULT FillName(const SPort& port, CHAR (&szPname)[MAXPNAMELEN])
    {
        if (port.nCapsResult != MMSYSERR_NOERROR)
            return port.nCapsResult;
        // A name of MAXPNAMELEN characters leaves no room for the zero, as a
        // careless driver might do.
        std::memset(szPname, 0, MAXPNAMELEN);
        // With MAXPNAMELEN at 32, a name of 40 characters is cut to 32 and has no closing zero,
        // while one of 31 keeps it.
        std::memcpy(szPname, port.strName.data(), std::min<std::size_t>(port.strName.size(), MAXPNAMELEN));
        return MMSYSERR_NOERROR;
    }

    bool IsOpenInput(HMIDIIN hMidiIn) const { return m_in.bOpen && hMidiIn == m_in.hMidiIn; }
    bool IsOpenOutput(HMIDIOUT hMidiOut) const { return m_out.bOpen && hMidiOut == m_out.hMidiOut; }

    MIDIHDR* TakeFrontLocked()
    {
        // Needs the mutex held and a queue that is not empty. The header is marked done before the
        // callback sees it, so the program may queue it again at once.
        MIDIHDR* pHeader = m_in.queue.front();
        m_in.queue.pop_front();
        pHeader->dwFlags = (pHeader->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
        return pHeader;
    }

    // Hands back the first nCount buffers queued; what the program queues
    // meanwhile stays queued.
    void ReturnQueued(std::size_t nCount)
    {
        // If four buffers are queued and the callback adds each one again, four go back and the
        // same four remain queued; looping until the queue was empty would not end.
        for (; nCount > 0; --nCount) {
            MIDIHDR* pHeader = nullptr;
            {
                std::lock_guard lock(m_mutex);
                if (m_in.queue.empty())
                    return;
                pHeader = TakeFrontLocked();
            }
            CallIn(MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(pHeader));
        }
    }

    // Calls the input's callback, without the driver's lock like a system's thread.
    void CallIn(UINT nMessage, DWORD_PTR nParam1)
    {
        HMIDIIN hMidiIn = nullptr;
        DWORD_PTR nCallback = 0;
        DWORD_PTR nInstance = 0;
        {
            std::lock_guard lock(m_mutex);
            // Copied under the lock for use outside it. An input must have been opened before, as
            // the callback is null until then.
            hMidiIn = m_in.hMidiIn;
            nCallback = m_in.nCallback;
            nInstance = m_in.nInstance;
        }
        using Callback = void(CALLBACK*)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
        reinterpret_cast<Callback>(nCallback)(hMidiIn, nMessage, nInstance, nParam1, 0);
    }

    void CompleteLocked()
    {
        MIDIHDR* pHeader = m_out.pPending;
        if (!pHeader)
            return;
        const auto* pData = reinterpret_cast<const std::uint8_t*>(pHeader->lpData);
        // The last copy belongs to the pending message, since no other is accepted while one is
        // pending.
        if (Bytes(pData, pData + pHeader->dwBufferLength) != m_out.aSent.back())
            ++m_nOverwritten;
        m_out.pPending = nullptr;
        m_out.astrEvents.push_back("done");
        // The program reads the flag from its own thread; then MOM_DONE.
        std::atomic_ref<DWORD>(pHeader->dwFlags).store((pHeader->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE);
        // Signalled after the flag is stored, so a thread woken by the event finds the message
        // done.
        SetOutputEvent();
    }

    void SetOutputEvent() const
    {
        if (m_out.hEvent)
            ::SetEvent(m_out.hEvent);
    }

    // Constant after construction, so it is read without the mutex.
    const SScript m_script;
    // Not recursive: methods named Locked expect it held, while CallIn and ReturnQueued take it
    // themselves and must be called without it.
    mutable std::mutex m_mutex;
    SInputState m_in;
    SInputRecord m_record;
    SOutputState m_out;
    std::uintptr_t m_nLastHandle = 0;
    std::atomic<int> m_nRefusals{0};
    std::atomic<int> m_nOverwritten{0};
    std::vector<std::thread> m_aThreads;
};
