#pragma once

#include "app/window_surface.h"
#include "ui/form_surface.h"

#include <QWidget>

#include <array>
#include <functional>

class CLoop;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The updater's window: the form of 206 x 138 dialog units with its group
// box, three lines in a small fixed-pitch font, the progress bar and the
// Update and Close buttons. It only shows what the form's logic sets and
// passes button presses and close requests on; every change is painted at
// once, because the engine's pauses keep the loop from painting later.
class CFormWindow final : public QWidget, public CFormSurface, public CWindowSurface {
public:
    explicit CFormWindow(CLoop& loop);
    ~CFormWindow() override;

    // Asked when the window manager or Alt+F4 wants the window closed;
    // returns whether it may close.
    void SetCloseRequestHandler(std::function<bool()> onCloseRequest) { m_onCloseRequest = std::move(onCloseRequest); }

    // ---- The form ----
    void SetLine(int nLine, const std::string& strText) override;
    void SetLineTip(int nLine, const std::string& strTip) override;
    void EnableButton(EButton eButton, bool bEnable) override;
    void SetFocus(EButton eButton) override;
    void SetProgressRange(int nLower, int nUpper) override;
    void SetProgressPos(int nPos) override;
    void SetProgressStep(int) override {}
    void SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue) override;
    void EnableSystemClose(bool bEnable) override { m_bSystemCloseEnabled = bEnable; }
    void ShowPortsButton(bool bShow) override;
    std::optional<SPortChoice> ChoosePorts(const SPortsOffer& offer) override;

    // ---- The window ----
    void SetTitle(const std::string& strTitle) override;
    void Show() override;
    void Destroy() override;

    // For tests: the controls as a person sees them.
    const QLabel& Line(int nLine) const { return *m_apLines.at(static_cast<std::size_t>(nLine)); }
    const QPushButton& UpdateButton() const { return *m_pUpdate; }
    const QPushButton& CloseButton() const { return *m_pClose; }
    const QPushButton& PortsButton() const { return *m_pPorts; }
    const QProgressBar& ProgressBar() const { return *m_pProgress; }
    bool IsSystemCloseEnabled() const { return m_bSystemCloseEnabled; }

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    QPushButton& Button(EButton eButton) const;

    CLoop& m_loop;
    std::function<bool()> m_onCloseRequest;
    bool m_bDestroying = false;
    bool m_bSystemCloseEnabled = true;
    QGroupBox* m_pGroup;
    std::array<QLabel*, 3> m_apLines{};
    QProgressBar* m_pProgress;
    QPushButton* m_pUpdate;
    QPushButton* m_pClose;
    QPushButton* m_pPorts;
};
