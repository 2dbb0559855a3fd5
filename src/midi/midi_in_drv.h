#pragma once

#include "midi/port_backend.h"
#include "midi/receive_queue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

class CLoop;

// Receives the SysEx messages of one MIDI input port into the receive queue
// that the engine drains through the controller. The backend's callback
// thread fills the queue and posts kDataArrivedCommand once per delivered
// chunk; everything else runs on the user-interface thread.
//
// The receive state is class-wide, one set for the program: at most one
// driver exists at a time, and each construction resets it.
class CMMidiInDrv {
public:
    // Posted to the main window after a chunk of SysEx bytes was queued.
    static constexpr std::uint32_t kDataArrivedCommand = 33006;
    // Size of the receive queue; it holds at most one byte less.
    static constexpr std::uint32_t s_nBufferSize = 2'097'152;
    // Longest wait for the system's open or close confirmation.
    static constexpr int kConfirmTimeoutMs = 1000;

    enum class ERunState : std::uint8_t { Idle = 0, Running = 1, Closing = 3 };

    CMMidiInDrv(CLoop& loop, CMidiPortBackend& backend);
    CMMidiInDrv(const CMMidiInDrv&) = delete;
    CMMidiInDrv& operator=(const CMMidiInDrv&) = delete;
    virtual ~CMMidiInDrv();

    // Opens the port with that index (closing any open one first); false when
    // the port cannot be opened or the system does not confirm it in time.
    bool Open(int nIndex);
    // Stops and closes the port; true also when nothing was open.
    bool Close();
    // Takes the next queued byte (0 to 255); false when the queue is empty.
    bool PopByte(int& nByte);

    // While paused, received data is dropped.
    static void SetPause(bool bPaused);

    // Unread bytes in the queue.
    static std::uint32_t QueuedBytes();
    static ERunState RunState();
    const std::string& PortName() const { return m_strPortName; }

private:
    // The backend's callback: the counterpart of the system's MIDI callback.
    static void OnSysEx(CLoop& loop, std::span<const std::uint8_t> data);
    static void OnConfirm();
    static void Notice(std::string_view strText);

    bool WaitForConfirmation();
    bool IsPortListed() const;

    CLoop& m_loop;
    CMidiPortBackend& m_backend;
    std::string m_strPortName;
    // The open port; destroying it guarantees that no callback runs afterwards.
    std::unique_ptr<CMidiInputConnection> m_pConnection;

    static CReceiveQueue s_queue;
    static std::atomic<std::uint32_t> s_nAwaiting;
    static std::atomic<ERunState> s_nRunState;
    static std::atomic<bool> s_bPaused;
    static std::recursive_mutex s_lock;
};
