#pragma once

#include "midi/backends/winmm/winmm_api.h"
#include "midi/backends/winmm/winmm_options.h"
#include "midi/port_backend.h"
#include "midi/sysex_joiner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// What the system's input callback reaches: the receive buffers and the
// program's handlers. Buffers the system returns with data are queued again
// at once from the callback; a SysEx message split over several buffers is
// joined up to its F7 and passed on whole.
class CWinMMReceiver {
public:
    CWinMMReceiver(std::shared_ptr<CWinMMApi> pApi, const SWinMMOptions& options,
                   CMidiPortBackend::SysExCallback onSysEx, CMidiPortBackend::ConfirmCallback onConfirm);
    CWinMMReceiver(const CWinMMReceiver&) = delete;
    CWinMMReceiver& operator=(const CWinMMReceiver&) = delete;

    // The function registered with midiInOpen; the instance value is the receiver.
    static void CALLBACK OnMidiIn(HMIDIIN hMidiIn, UINT nMessage, DWORD_PTR nInstance, DWORD_PTR nParam1,
                                  DWORD_PTR nParam2);

    // Prepares every buffer and hands it to the system; false at the first refusal.
    bool QueueBuffers(HMIDIIN hMidiIn);
    // Data the system returns from now on is dropped.
    void Stop();
    // Returned buffers stay with the program from now on.
    void BeginClose();
    // Waits, at most for the timeout, until the system has handed back every buffer.
    void WaitForBuffers(std::chrono::milliseconds timeout);
    void UnprepareBuffers(HMIDIIN hMidiIn);
    // Lets any callback that is running finish.
    void WaitForCallback();
    // The port could not be closed: whatever the system still calls back
    // reaches none of the program's handlers.
    void Abandon();

private:
    struct SBuffer {
        MIDIHDR header{};
        std::vector<std::uint8_t> abData;
        bool bPrepared = false;
    };

    void OnConfirm();
    void OnLongData(HMIDIIN hMidiIn, MIDIHDR& header, bool bError);
    void Deliver(std::span<const std::uint8_t> data);

    const std::shared_ptr<CWinMMApi> m_pApi;
    // Sized once: the system holds the headers' addresses.
    std::vector<SBuffer> m_aBuffers;
    // Held by the callback for all its work, so that the user-interface
    // thread's changes of state never land in the middle of it.
    std::mutex m_mutex;
    bool m_bStopped = false;
    bool m_bClosing = false;
    // Buffers the system holds; once closing, the last one back is told.
    std::size_t m_nQueued = 0;
    std::condition_variable m_buffersBack;
    CSysExJoiner m_joiner;
    CMidiPortBackend::SysExCallback m_onSysEx;
    CMidiPortBackend::ConfirmCallback m_onConfirm;
};

// An open WinMM input port. The system calls back on a thread of its own, and
// confirms the open and the close with MIM_OPEN and MIM_CLOSE, which pass on
// to the confirmation callback. Once the destructor has returned, the
// callbacks never run again.
class CWinMMInput final : public CMidiInputConnection {
public:
    // Opens, queues the receive buffers and starts the port; nothing when any
    // of it fails, with the system's answer to the open in nOpenResult.
    static std::unique_ptr<CWinMMInput> Open(std::shared_ptr<CWinMMApi> pApi, UINT nDevice, std::string strPortName,
                                             const SWinMMOptions& options, CMidiPortBackend::SysExCallback onSysEx,
                                             CMidiPortBackend::ConfirmCallback onConfirm, MMRESULT& nOpenResult);
    CWinMMInput(const CWinMMInput&) = delete;
    CWinMMInput& operator=(const CWinMMInput&) = delete;
    // Resets the port, waits for the buffers and closes it.
    ~CWinMMInput() override;

    bool Stop() override;
    std::string PortName() const override { return m_strPortName; }

private:
    CWinMMInput(std::shared_ptr<CWinMMApi> pApi, std::string strPortName, const SWinMMOptions& options,
                CMidiPortBackend::SysExCallback onSysEx, CMidiPortBackend::ConfirmCallback onConfirm);

    const std::shared_ptr<CWinMMApi> m_pApi;
    const std::string m_strPortName;
    const SWinMMOptions m_options;
    std::unique_ptr<CWinMMReceiver> m_pReceiver;
    HMIDIIN m_hMidiIn = nullptr;
};
