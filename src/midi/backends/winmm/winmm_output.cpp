#include "midi/backends/winmm/winmm_output.h"

#include <atomic>
#include <thread>
#include <utility>

std::unique_ptr<CWinMMOutput> CWinMMOutput::Open(std::shared_ptr<CWinMMApi> pApi, UINT nDevice, std::string strPortName,
                                                 const SWinMMOptions& options, MMRESULT& nOpenResult)
{
    std::unique_ptr<CWinMMOutput> pOutput(new CWinMMOutput(std::move(pApi), std::move(strPortName), options));
    nOpenResult = pOutput->m_pApi->MidiOutOpen(&pOutput->m_hMidiOut, nDevice, 0, 0, CALLBACK_NULL);
    if (nOpenResult != MMSYSERR_NOERROR) {
        pOutput->m_hMidiOut = nullptr;
        return nullptr;
    }
    return pOutput;
}

CWinMMOutput::CWinMMOutput(std::shared_ptr<CWinMMApi> pApi, std::string strPortName, const SWinMMOptions& options)
    : m_pApi(std::move(pApi)),
      m_strPortName(std::move(strPortName)),
      m_options(options),
      m_pBuffer(std::make_unique<SBuffer>())
{
}

CWinMMOutput::~CWinMMOutput()
{
    if (!m_hMidiOut)
        return;
    // Only a message still going out needs the reset, which marks it done;
    // otherwise a reset would just send note-offs on every channel.
    if (m_pBuffer->bSent) {
        m_pApi->MidiOutReset(m_hMidiOut);
        WaitForDone(m_options.closeTimeout);
    }
    Reclaim();
    if (m_pApi->MidiOutClose(m_hMidiOut) != MMSYSERR_NOERROR && m_pBuffer->bSent) {
        // The system may still read the message: its buffer stays allocated
        // for the rest of the run.
        static_cast<void>(m_pBuffer.release());
    }
}

bool CWinMMOutput::Send(std::span<const std::uint8_t> message)
{
    if (!Reclaim())
        return false;

    SBuffer& buffer = *m_pBuffer;
    buffer.abData.assign(message.begin(), message.end());
    buffer.header = {};
    buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.abData.data());
    buffer.header.dwBufferLength = static_cast<DWORD>(buffer.abData.size());
    if (m_pApi->MidiOutPrepareHeader(m_hMidiOut, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR)
        return false;
    buffer.bPrepared = true;
    if (m_pApi->MidiOutLongMsg(m_hMidiOut, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR) {
        Reclaim();
        return false;
    }
    buffer.bSent = true;

    if (WaitForDone(m_options.sendTimeout)) {
        Reclaim();
        return true;
    }
    // The reset marks the message done, cut short; a driver that ignores even
    // that keeps the buffer.
    m_pApi->MidiOutReset(m_hMidiOut);
    WaitForDone(m_options.closeTimeout);
    Reclaim();
    return false;
}

bool CWinMMOutput::WaitForDone(std::chrono::milliseconds timeout)
{
    // The system sets the flag from a thread of its own.
    const std::atomic_ref<DWORD> flags(m_pBuffer->header.dwFlags);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!(flags.load() & MHDR_DONE)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool CWinMMOutput::Reclaim()
{
    SBuffer& buffer = *m_pBuffer;
    if (buffer.bSent) {
        if (!(std::atomic_ref<DWORD>(buffer.header.dwFlags).load() & MHDR_DONE))
            return false;
        buffer.bSent = false;
    }
    if (buffer.bPrepared) {
        if (m_pApi->MidiOutUnprepareHeader(m_hMidiOut, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR)
            return false;
        buffer.bPrepared = false;
    }
    return true;
}
