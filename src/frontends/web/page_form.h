#pragma once

#include "app/taskbar_surface.h"
#include "app/window_surface.h"
#include "ui/form_surface.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class CBrowserLoop;

// The updater's form in the page: the three lines, the progress bar, Update,
// Close and "Ports...", as the page's own HTML shows them (site/page.js keeps
// the elements). The page's title shows the progress where a taskbar button
// would, and leaving the page asks first while an update must not be
// interrupted. After a failed update the page offers the run's log.
class CPageForm final : public CFormSurface, public CWindowSurface, public CTaskbarSurface {
public:
    // lastLog names the file of the last logged run, if any.
    CPageForm(CBrowserLoop& loop, std::function<std::optional<std::filesystem::path>()> lastLog);

    // ---- The form ----
    void SetLine(int nLine, const std::string& strText) override;
    void SetLineTip(int nLine, const std::string& strTip) override;
    void EnableButton(EButton eButton, bool bEnable) override;
    void SetFocus(EButton eButton) override;
    void SetProgressRange(int nLower, int nUpper) override;
    void SetProgressPos(int nPos) override;
    void SetProgressStep(int) override {}
    void SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue) override;
    void ShowPortsButton(bool bShow) override;
    std::optional<SPortChoice> ChoosePorts(const SPortsOffer& offer) override;
    void EnableSystemClose(bool bEnable) override;

    // ---- The window ----
    void SetTitle(const std::string& strTitle) override;
    void Show() override;
    void Destroy() override;

    // ---- The title's progress ----
    void SetProgressState(EState eState) override;
    void SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal) override;

private:
    CBrowserLoop& m_loop;
    std::function<std::optional<std::filesystem::path>()> m_lastLog;
    int m_nLower = 0;
};
