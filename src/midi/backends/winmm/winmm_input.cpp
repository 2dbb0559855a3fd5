#include "midi/backends/winmm/winmm_input.h"

#include "midi/sysex_data.h"

#include <algorithm>
#include <chrono>
#include <utility>

CWinMMReceiver::CWinMMReceiver(std::shared_ptr<CWinMMApi> pApi, const SWinMMOptions& options,
                               CMidiPortBackend::SysExCallback onSysEx, CMidiPortBackend::ConfirmCallback onConfirm)
    : m_pApi(std::move(pApi)),
      m_aBuffers(options.nInputBuffers),
      m_joiner([this](std::span<const std::uint8_t> data) { Deliver(data); }),
      m_onSysEx(std::move(onSysEx)),
      m_onConfirm(std::move(onConfirm))
{
    for (SBuffer& buffer : m_aBuffers) {
        buffer.abData.resize(options.nInputBufferSize);
        buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.abData.data());
        buffer.header.dwBufferLength = static_cast<DWORD>(buffer.abData.size());
    }
}

void CALLBACK CWinMMReceiver::OnMidiIn(HMIDIIN hMidiIn, UINT nMessage, DWORD_PTR nInstance, DWORD_PTR nParam1,
                                       DWORD_PTR)
{
    auto& self = *reinterpret_cast<CWinMMReceiver*>(nInstance);
    switch (nMessage) {
    case MIM_OPEN:
    case MIM_CLOSE:
        self.OnConfirm();
        break;
    case MIM_LONGDATA:
    case MIM_LONGERROR:
        self.OnLongData(hMidiIn, *reinterpret_cast<MIDIHDR*>(nParam1), nMessage == MIM_LONGERROR);
        break;
    default:
        // Short messages and their errors are of no use to the transport.
        break;
    }
}

bool CWinMMReceiver::QueueBuffers(HMIDIIN hMidiIn)
{
    for (SBuffer& buffer : m_aBuffers) {
        if (m_pApi->MidiInPrepareHeader(hMidiIn, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR)
            return false;
        buffer.bPrepared = true;
        std::lock_guard lock(m_mutex);
        if (m_pApi->MidiInAddBuffer(hMidiIn, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR)
            return false;
        ++m_nQueued;
    }
    return true;
}

void CWinMMReceiver::Stop()
{
    std::lock_guard lock(m_mutex);
    m_bStopped = true;
}

void CWinMMReceiver::BeginClose()
{
    std::lock_guard lock(m_mutex);
    m_bClosing = true;
}

void CWinMMReceiver::WaitForBuffers(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_buffersBack.wait_for(lock, timeout, [this] { return m_nQueued == 0; });
}

void CWinMMReceiver::UnprepareBuffers(HMIDIIN hMidiIn)
{
    for (SBuffer& buffer : m_aBuffers) {
        if (buffer.bPrepared &&
            m_pApi->MidiInUnprepareHeader(hMidiIn, &buffer.header, sizeof buffer.header) == MMSYSERR_NOERROR)
            buffer.bPrepared = false;
    }
}

void CWinMMReceiver::WaitForCallback()
{
    std::lock_guard lock(m_mutex);
}

void CWinMMReceiver::Abandon()
{
    std::lock_guard lock(m_mutex);
    m_bClosing = true;
    m_onSysEx = nullptr;
    m_onConfirm = nullptr;
}

void CWinMMReceiver::OnConfirm()
{
    std::lock_guard lock(m_mutex);
    if (!m_onConfirm)
        return;
    // Nothing may escape into the system's thread.
    try {
        m_onConfirm();
    } catch (...) {
    }
}

void CWinMMReceiver::OnLongData(HMIDIIN hMidiIn, MIDIHDR& header, bool bError)
{
    std::lock_guard lock(m_mutex);
    --m_nQueued;
    // The reset hands the buffers back for good.
    if (m_bClosing) {
        if (m_nQueued == 0)
            m_buffersBack.notify_all();
        return;
    }
    if (!m_bStopped) {
        if (bError) {
            // The system saw the message cut short: drop it rather than pass it on short.
            m_joiner.Lost();
        } else {
            const std::size_t nRecorded = std::min(header.dwBytesRecorded, header.dwBufferLength);
            m_joiner.Push({reinterpret_cast<const std::uint8_t*>(header.lpData), nRecorded});
        }
    }
    // At once, while the other buffers take what follows: the joiner has
    // copied what it holds, and what it passed on has been taken.
    if (m_pApi->MidiInAddBuffer(hMidiIn, &header, sizeof header) == MMSYSERR_NOERROR)
        ++m_nQueued;
}

void CWinMMReceiver::Deliver(std::span<const std::uint8_t> data)
{
    if (!m_onSysEx || !IsSysExData(data))
        return;
    try {
        m_onSysEx(data);
    } catch (...) {
    }
}

std::unique_ptr<CWinMMInput> CWinMMInput::Open(std::shared_ptr<CWinMMApi> pApi, UINT nDevice, std::string strPortName,
                                               const SWinMMOptions& options, CMidiPortBackend::SysExCallback onSysEx,
                                               CMidiPortBackend::ConfirmCallback onConfirm, MMRESULT& nOpenResult)
{
    std::unique_ptr<CWinMMInput> pInput(
        new CWinMMInput(std::move(pApi), std::move(strPortName), options, std::move(onSysEx), std::move(onConfirm)));
    CWinMMApi& api = *pInput->m_pApi;
    nOpenResult = api.MidiInOpen(&pInput->m_hMidiIn, nDevice, reinterpret_cast<DWORD_PTR>(&CWinMMReceiver::OnMidiIn),
                                 reinterpret_cast<DWORD_PTR>(pInput->m_pReceiver.get()), CALLBACK_FUNCTION);
    if (nOpenResult != MMSYSERR_NOERROR) {
        pInput->m_hMidiIn = nullptr;
        return nullptr;
    }
    // The buffers go in before the start, so that the first byte finds one.
    // On failure the destructor closes what was opened.
    if (!pInput->m_pReceiver->QueueBuffers(pInput->m_hMidiIn) || api.MidiInStart(pInput->m_hMidiIn) != MMSYSERR_NOERROR)
        return nullptr;
    return pInput;
}

CWinMMInput::CWinMMInput(std::shared_ptr<CWinMMApi> pApi, std::string strPortName, const SWinMMOptions& options,
                         CMidiPortBackend::SysExCallback onSysEx, CMidiPortBackend::ConfirmCallback onConfirm)
    : m_pApi(pApi),
      m_strPortName(std::move(strPortName)),
      m_options(options),
      m_pReceiver(std::make_unique<CWinMMReceiver>(std::move(pApi), options, std::move(onSysEx), std::move(onConfirm)))
{
}

CWinMMInput::~CWinMMInput()
{
    if (!m_hMidiIn)
        return;
    m_pReceiver->BeginClose();
    // The reset hands every queued buffer back through the callback, perhaps
    // on the system's thread after it has returned.
    if (m_pApi->MidiInReset(m_hMidiIn) == MMSYSERR_NOERROR)
        m_pReceiver->WaitForBuffers(m_options.closeTimeout);
    m_pReceiver->UnprepareBuffers(m_hMidiIn);
    if (m_pApi->MidiInClose(m_hMidiIn) != MMSYSERR_NOERROR) {
        // The system still holds buffers and may call back: the receiver
        // stays allocated, deaf, for the rest of the run.
        m_pReceiver->Abandon();
        static_cast<void>(m_pReceiver.release());
        return;
    }
    m_pReceiver->WaitForCallback();
}

bool CWinMMInput::Stop()
{
    m_pReceiver->Stop();
    // The system has no driver left for a device that has gone.
    return m_pApi->MidiInStop(m_hMidiIn) != MMSYSERR_NODRIVER;
}
