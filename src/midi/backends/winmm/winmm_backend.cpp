#include "midi/backends/winmm/winmm_backend.h"

#include "midi/backends/winmm/winmm_input.h"
#include "midi/backends/winmm/winmm_output.h"

#include <algorithm>
#include <utility>

namespace {

// szPname holds at most MAXPNAMELEN - 1 characters; a driver that leaves out
// the terminating zero does not make the name run on.
std::string PortName(const CHAR (&szPname)[MAXPNAMELEN])
{
    return std::string(szPname, std::find(szPname, szPname + MAXPNAMELEN - 1, '\0'));
}

// -1 becomes MIDI_MAPPER; no other negative index is a device the system knows.
UINT OutputDevice(int nIndex)
{
    return static_cast<UINT>(nIndex);
}

}  // namespace

CWinMMBackend::CWinMMBackend() : CWinMMBackend(std::make_shared<CWinMMSystemApi>()) {}

CWinMMBackend::CWinMMBackend(std::shared_ptr<CWinMMApi> pApi, SWinMMOptions options)
    : m_pApi(std::move(pApi)), m_options(options)
{
}

int CWinMMBackend::InputCount() const
{
    return static_cast<int>(m_pApi->MidiInGetNumDevs());
}

int CWinMMBackend::OutputCount() const
{
    return static_cast<int>(m_pApi->MidiOutGetNumDevs());
}

std::optional<std::string> CWinMMBackend::InputName(int nIndex) const
{
    if (nIndex < 0)
        return std::nullopt;
    MIDIINCAPSA caps{};
    if (m_pApi->MidiInGetDevCapsA(static_cast<UINT_PTR>(nIndex), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return std::nullopt;
    return PortName(caps.szPname);
}

std::optional<std::string> CWinMMBackend::OutputName(int nIndex) const
{
    MIDIOUTCAPSA caps{};
    if (m_pApi->MidiOutGetDevCapsA(OutputDevice(nIndex), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return std::nullopt;
    return PortName(caps.szPname);
}

std::unique_ptr<CMidiInputConnection> CWinMMBackend::OpenInput(int nIndex, SysExCallback onSysEx)
{
    return OpenConfirmedInput(nIndex, std::move(onSysEx), nullptr);
}

std::unique_ptr<CMidiOutputConnection> CWinMMBackend::OpenOutput(int nIndex)
{
    m_bLastOpenInUse = false;
    // The name is for display only: a port opens without one, as the mapper may.
    MMRESULT nResult = MMSYSERR_NOERROR;
    auto pOutput =
        CWinMMOutput::Open(m_pApi, OutputDevice(nIndex), OutputName(nIndex).value_or(""), m_options, nResult);
    m_bLastOpenInUse = nResult == MMSYSERR_ALLOCATED;
    return pOutput;
}

std::unique_ptr<CMidiInputConnection> CWinMMBackend::OpenConfirmedInput(int nIndex, SysExCallback onSysEx,
                                                                       ConfirmCallback onConfirm)
{
    m_bLastOpenInUse = false;
    // Inputs have no mapper; a port without a name cannot be told apart later.
    const std::optional<std::string> strName = InputName(nIndex);
    if (!strName)
        return nullptr;
    MMRESULT nResult = MMSYSERR_NOERROR;
    auto pInput = CWinMMInput::Open(m_pApi, static_cast<UINT>(nIndex), *strName, m_options, std::move(onSysEx),
                                    std::move(onConfirm), nResult);
    m_bLastOpenInUse = nResult == MMSYSERR_ALLOCATED;
    return pInput;
}
