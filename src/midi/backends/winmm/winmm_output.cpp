#include "midi/backends/winmm/winmm_output.h"

#include <atomic>
#include <utility>

std::unique_ptr<CWinMMOutput> CWinMMOutput::Open(std::shared_ptr<CWinMMApi> pApi, UINT nDevice, std::string strPortName,
                                                 const SWinMMOptions& options, MMRESULT& nOpenResult)
{
    std::unique_ptr<CWinMMOutput> pOutput(new CWinMMOutput(std::move(pApi), std::move(strPortName), options));
    if (!pOutput->m_hDone) {
        nOpenResult = MMSYSERR_NOMEM;
        return nullptr;
    }
    nOpenResult = pOutput->m_pApi->MidiOutOpen(&pOutput->m_hMidiOut, nDevice,
                                               reinterpret_cast<DWORD_PTR>(pOutput->m_hDone.get()), 0, CALLBACK_EVENT);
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
      m_pBuffer(std::make_unique<SBuffer>()),
      m_hDone(::CreateEventW(nullptr, FALSE, FALSE, nullptr))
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
    if (m_pApi->MidiOutClose(m_hMidiOut) != MMSYSERR_NOERROR) {
        // The port stays open and may still set its event: the handle stays
        // for the rest of the run, so it can never be another object's.
        static_cast<void>(m_hDone.release());
        // The system may still read the message: its buffer stays allocated too.
        if (m_pBuffer->bSent)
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
    // The system sets the flag from a thread of its own, then the event. The
    // event may also stand for an earlier header or the open: the flag decides.
    const std::atomic_ref<DWORD> flags(m_pBuffer->header.dwFlags);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!(flags.load() & MHDR_DONE)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        ::WaitForSingleObject(m_hDone.get(), static_cast<DWORD>(left.count()));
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
