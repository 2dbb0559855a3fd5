#pragma once

#include "app/window_surface.h"
#include "frontends/win32/taskbar_button.h"
#include "ui/form_surface.h"

#include <windows.h>

#include <memory>
#include <type_traits>

class CLoop;
class CMainFrame;

// The updater's window on Windows: the form's dialog template 151 as a
// modeless top-level dialog with its three lines in a small fixed-pitch
// font, the progress bar, the Update and Close buttons and the taskbar
// button's progress, and the Ports button with its chooser while the module
// cannot be found. It only shows what the form's logic sets and passes
// button presses and close requests on; every change is painted at once,
// because the engine's pauses keep the loop from painting later.
class CFormDialog final : public CFormSurface, public CWindowSurface {
public:
    // Makes the dialog, hidden; Window() is nullptr when the system refused.
    explicit CFormDialog(CLoop& loop);
    CFormDialog(const CFormDialog&) = delete;
    CFormDialog& operator=(const CFormDialog&) = delete;
    ~CFormDialog() override;

    HWND Window() const { return m_hWnd; }
    CTaskbarSurface& TaskbarButton() { return m_taskbar; }

    // Once the application has started: the frame decides whether the
    // window may close (the system menu's Close, the caption's button,
    // Alt+F4, WM_CLOSE).
    void SetFrame(CMainFrame& frame) { m_pFrame = &frame; }
    // The message pump offers each message here first; true when the
    // dialog took it.
    bool PreTranslateMessage(MSG& message);

    // ---- The form ----
    void SetLine(int nLine, const std::string& strText) override;
    void SetLineTip(int nLine, const std::string& strTip) override;
    void EnableButton(EButton eButton, bool bEnable) override;
    void SetFocus(EButton eButton) override;
    void SetProgressRange(int nLower, int nUpper) override;
    void SetProgressPos(int nPos) override;
    void SetProgressStep(int nStep) override;
    void SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue) override;
    void EnableSystemClose(bool bEnable) override;
    void ShowPortsButton(bool bShow) override;
    std::optional<SPortChoice> ChoosePorts(const SPortsOffer& offer) override;

    // ---- The window ----
    void SetTitle(const std::string& strTitle) override;
    void Show() override;
    void Destroy() override;

private:
    struct SFontDeleter {
        void operator()(HFONT hFont) const { ::DeleteObject(hFont); }
    };
    using FontPtr = std::unique_ptr<std::remove_pointer_t<HFONT>, SFontDeleter>;

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT nMessage, WPARAM wParam);
    void OnCloseRequest();
    void RemoveSizeItems();
    void SetIcons();
    void ApplyLineFont();
    void AddLineTips();
    HWND Control(int nId) const { return ::GetDlgItem(m_hWnd, nId); }
    HWND Button(EButton eButton) const;
    void Repaint(int nId) const { ::UpdateWindow(Control(nId)); }

    CLoop& m_loop;
    CTaskbarButton m_taskbar;
    CMainFrame* m_pFrame = nullptr;
    HWND m_hWnd = nullptr;
    // Owned by the dialog, which destroys it with itself.
    HWND m_hTips = nullptr;
    FontPtr m_pLineFont;
};
