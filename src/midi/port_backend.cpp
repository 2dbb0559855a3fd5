/*
 * Opens an input through OpenInput, confirms that at once, and returns the port in a wrapper whose
 * destructor confirms the close; a failed open confirms nothing.
 */
#include "midi/port_backend.h"

#include <utility>

namespace {

// Confirms the close once the wrapped port has closed.
class CConfirmingInput final : public CMidiInputConnection {
public:
    CConfirmingInput(std::unique_ptr<CMidiInputConnection> pInput, CMidiPortBackend::ConfirmCallback onConfirm)
        : m_pInput(std::move(pInput)), m_onConfirm(std::move(onConfirm))
    {
    }

    ~CConfirmingInput() override
    {
        // Members are destroyed only after this body, so without the explicit reset the close
        // would be confirmed too early.
        m_pInput.reset();
        m_onConfirm();
    }

    bool Stop() override { return m_pInput->Stop(); }
    std::string PortName() const override { return m_pInput->PortName(); }

private:
    std::unique_ptr<CMidiInputConnection> m_pInput;
    CMidiPortBackend::ConfirmCallback m_onConfirm;
};

}  // namespace

std::unique_ptr<CMidiInputConnection> CMidiPortBackend::OpenConfirmedInput(int nIndex, SysExCallback onSysEx,
                                                                           ConfirmCallback onConfirm)
{
    std::unique_ptr<CMidiInputConnection> pInput = OpenInput(nIndex, std::move(onSysEx));
    if (!pInput)
        return nullptr;
    // Called before the move below, which may leave it empty.
    onConfirm();
    return std::make_unique<CConfirmingInput>(std::move(pInput), std::move(onConfirm));
}
