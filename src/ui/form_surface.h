#pragma once

#include <cstdint>
#include <string>

// The updater form's window as the form's logic sees it: three text lines,
// the Update and Close buttons, the progress bar and the system Close item.
// The Qt widgets, the command line and the tests each implement it. Every
// change is shown at once, because the engine's pauses block the thread
// that would otherwise repaint later.
class CFormSurface {
public:
    enum class EButton { Update, Close };

    virtual ~CFormSurface() = default;

    // nLine 0, 1 or 2, from the top.
    virtual void SetLine(int nLine, const std::string& strText) = 0;
    // More about a line, shown where the pointer rests on it; empty: nothing
    // more. A surface without a pointer has nowhere to show it.
    virtual void SetLineTip(int /*nLine*/, const std::string& /*strTip*/) {}
    virtual void EnableButton(EButton eButton, bool bEnable) = 0;
    virtual void SetFocus(EButton eButton) = 0;

    virtual void SetProgressRange(int nLower, int nUpper) = 0;
    virtual void SetProgressPos(int nPos) = 0;
    virtual void SetProgressStep(int nStep) = 0;
    virtual void SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue) = 0;

    // The window's own Close command (title bar, Alt+F4), grayed while an
    // update must not be interrupted.
    virtual void EnableSystemClose(bool bEnable) = 0;
};
