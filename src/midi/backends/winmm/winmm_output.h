#pragma once

#include "midi/backends/winmm/winmm_api.h"
#include "midi/backends/winmm/winmm_options.h"
#include "midi/port_backend.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// An open WinMM output port. Each message goes out from a buffer of the
// connection's own, which the system may read until it marks the header
// done: Send waits for that, so the buffer is never reused or freed under the
// system and the message has left when Send returns. The system sets the
// port's event when it marks a header done, so the wait ends at that moment
// rather than at the next look at the flag.
class CWinMMOutput final : public CMidiOutputConnection {
public:
    // Nothing when the port cannot be opened, with the system's answer in nOpenResult.
    static std::unique_ptr<CWinMMOutput> Open(std::shared_ptr<CWinMMApi> pApi, UINT nDevice, std::string strPortName,
                                              const SWinMMOptions& options, MMRESULT& nOpenResult);
    CWinMMOutput(const CWinMMOutput&) = delete;
    CWinMMOutput& operator=(const CWinMMOutput&) = delete;
    ~CWinMMOutput() override;

    // False when the system refused the message or did not finish it in
    // time; a message it never finishes keeps the buffer, and every later
    // send fails.
    bool Send(std::span<const std::uint8_t> message) override;
    std::string PortName() const override { return m_strPortName; }

private:
    struct SBuffer {
        MIDIHDR header{};
        std::vector<std::uint8_t> abData;
        bool bPrepared = false;
        // Handed to the system, and not yet seen done.
        bool bSent = false;
    };

    CWinMMOutput(std::shared_ptr<CWinMMApi> pApi, std::string strPortName, const SWinMMOptions& options);

    bool WaitForDone(std::chrono::milliseconds timeout);
    // Takes the buffer back from the system; false while the system holds it.
    bool Reclaim();

    struct SCloseHandle {
        void operator()(HANDLE hHandle) const { ::CloseHandle(hHandle); }
    };

    const std::shared_ptr<CWinMMApi> m_pApi;
    const std::string m_strPortName;
    const SWinMMOptions m_options;
    std::unique_ptr<SBuffer> m_pBuffer;
    // Set by the system on the port's open and close and on each header done.
    std::unique_ptr<void, SCloseHandle> m_hDone;
    HMIDIOUT m_hMidiOut = nullptr;
};
