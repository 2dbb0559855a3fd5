/*
 * Keeps the virtual ports and answers the program's calls by index. The lists of plugged ports are
 * built anew for each lookup, so an index shifts when an earlier port is unplugged. An open
 * connection gets a shared pointer to its port, which therefore lives as long as the connection
 * does, even past the backend. m_mutex guards the port list and the mapper, and is released before
 * a device or a confirmation is called.
 */
#include "midi/backends/virtual/virtual_backend.h"

#include "midi/backends/virtual/virtual_input.h"
#include "midi/backends/virtual/virtual_output.h"

#include <utility>

CVirtualMidiBackend::CVirtualMidiBackend(CWorkScheduler& scheduler) : m_scheduler(scheduler) {}

CVirtualMidiBackend::~CVirtualMidiBackend()
{
    // Detaching waits for a device at work, which may ask for the lists.
    std::vector<std::shared_ptr<CVirtualPort>> apPorts;
    {
        // Without the copy, Detach would wait for the device while the device waits for m_mutex.
        std::lock_guard lock(m_mutex);
        apPorts = m_apPorts;
    }
    for (const auto& pPort : apPorts)
        pPort->Detach();
}

CVirtualPort& CVirtualMidiBackend::Plug(std::string strName, CVirtualDevice& device, SVirtualPortOptions options)
{
    CVirtualPort& port = Add(std::make_shared<CVirtualPort>(std::move(strName), m_scheduler, &device, options));
    // The port is listed before the device is attached, so a device that asks for the lists from
    // within Attach finds itself there.
    port.Attach();
    return port;
}

CVirtualPort& CVirtualMidiBackend::Plug(std::string strName, SVirtualPortOptions options)
{
    return Add(std::make_shared<CVirtualPort>(std::move(strName), m_scheduler, nullptr, options));
}

CVirtualPort& CVirtualMidiBackend::PlugMapper(std::string strName)
{
    // With both options false, Inputs and Outputs pass the mapper over, and Output reaches it
    // through m_pMapper alone. A second mapper takes over index -1, while the first stays in
    // m_apPorts and its reference stays valid.
    auto pMapper = std::make_shared<CVirtualPort>(std::move(strName), m_scheduler, nullptr,
                                                  SVirtualPortOptions{.bInput = false, .bOutput = false});
    {
        std::lock_guard lock(m_mutex);
        m_pMapper = pMapper;
    }
    return Add(std::move(pMapper));
}

int CVirtualMidiBackend::InputCount() const
{
    return static_cast<int>(Inputs().size());
}

int CVirtualMidiBackend::OutputCount() const
{
    return static_cast<int>(Outputs().size());
}

std::optional<std::string> CVirtualMidiBackend::InputName(int nIndex) const
{
    if (auto pPort = Input(nIndex))
        return pPort->Name();
    return std::nullopt;
}

std::optional<std::string> CVirtualMidiBackend::OutputName(int nIndex) const
{
    if (auto pPort = Output(nIndex))
        return pPort->Name();
    return std::nullopt;
}

std::unique_ptr<CMidiInputConnection> CVirtualMidiBackend::OpenInput(int nIndex, SysExCallback onSysEx)
{
    // CVirtualInput may call its confirmation without testing it, so it gets one that does
    // nothing.
    return OpenConfirmedInput(nIndex, std::move(onSysEx), [] {});
}

std::unique_ptr<CMidiOutputConnection> CVirtualMidiBackend::OpenOutput(int nIndex)
{
    auto pPort = Output(nIndex);
    // Set anew by every open: a missing port gives false, so LastOpenFailedInUse tells a held port
    // from one that is not there.
    m_bLastOpenInUse = pPort && pPort->IsHeld();
    if (pPort && !m_bLastOpenInUse)
        return std::make_unique<CVirtualOutput>(std::move(pPort));
    return nullptr;
}

std::unique_ptr<CMidiInputConnection> CVirtualMidiBackend::OpenConfirmedInput(int nIndex, SysExCallback onSysEx,
                                                                              ConfirmCallback onConfirm)
{
    auto pPort = Input(nIndex);
    m_bLastOpenInUse = pPort && pPort->IsHeld();
    if (pPort && !m_bLastOpenInUse)
        return std::make_unique<CVirtualInput>(std::move(pPort), std::move(onSysEx), std::move(onConfirm));
    return nullptr;
}

CVirtualPort& CVirtualMidiBackend::Add(std::shared_ptr<CVirtualPort> pPort)
{
    std::lock_guard lock(m_mutex);
    m_apPorts.push_back(std::move(pPort));
    // The vector holds pointers, so this reference stays valid when later ports make it grow.
    return *m_apPorts.back();
}

std::vector<std::shared_ptr<CVirtualPort>> CVirtualMidiBackend::Inputs() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<CVirtualPort>> apInputs;
    for (const auto& pPort : m_apPorts) {
        if (pPort->IsPlugged() && pPort->Options().bInput)
            apInputs.push_back(pPort);
    }
    return apInputs;
}

std::vector<std::shared_ptr<CVirtualPort>> CVirtualMidiBackend::Outputs() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<CVirtualPort>> apOutputs;
    for (const auto& pPort : m_apPorts) {
        if (pPort->IsPlugged() && pPort->Options().bOutput)
            apOutputs.push_back(pPort);
    }
    return apOutputs;
}

std::shared_ptr<CVirtualPort> CVirtualMidiBackend::Input(int nIndex) const
{
    const auto apInputs = Inputs();
    if (nIndex < 0 || nIndex >= static_cast<int>(apInputs.size()))
        return nullptr;
    return apInputs[nIndex];
}

std::vector<std::string> CVirtualMidiBackend::OutputWriters(int nIndex) const
{
    if (auto pPort = Output(nIndex))
        return pPort->Writers();
    return {};
}

std::shared_ptr<CVirtualPort> CVirtualMidiBackend::Output(int nIndex) const
{
    // The index -1 means the mapper for outputs only; Input turns it down like any other negative
    // index.
    if (nIndex == -1) {
        std::lock_guard lock(m_mutex);
        return m_pMapper && m_pMapper->IsPlugged() ? m_pMapper : nullptr;
    }
    const auto apOutputs = Outputs();
    if (nIndex < 0 || nIndex >= static_cast<int>(apOutputs.size()))
        return nullptr;
    return apOutputs[nIndex];
}
