#pragma once

#include "app/taskbar_surface.h"
#include "app/window_surface.h"
#include "ui/form_surface.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// The updater's window as text: each new text of the form's lines becomes a
// line of output (a failure on standard error), and the taskbar's progress
// becomes a bar with bytes, percent and remaining time on a terminal, or a
// line every tenth of the way when the output is not one.
class CTerminalSurface final : public CFormSurface, public CWindowSurface, public CTaskbarSurface {
public:
    CTerminalSurface(std::FILE* pOut, std::FILE* pErr, bool bTerminal);
    ~CTerminalSurface() override;

    // ---- The form ----
    void SetLine(int nLine, const std::string& strText) override;
    void EnableButton(EButton eButton, bool bEnable) override;
    void SetFocus(EButton) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int) override {}
    void SetProgressStep(int) override {}
    void SetProgressColor(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void EnableSystemClose(bool) override {}

    // ---- The window ----
    void SetTitle(const std::string&) override {}
    void Show() override {}
    void Destroy() override {}

    // ---- The taskbar button ----
    void SetProgressState(EState eState) override;
    void SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal) override;

    // A message of the program's own, between the form's lines.
    void Say(const std::string& strText, bool bError = false);
    // Ends a bar drawn on the current line, so the next output starts clean.
    void EndBar();

    // A question that waits on the last line for its answer: the bar is not
    // drawn over it until EndQuestion, then it goes on on a line of its own.
    void Ask(const std::string& strQuestion);
    // The answer came or is no longer awaited; bLineEnded when the terminal's
    // echo of the answer has already ended the question's line.
    void EndQuestion(bool bLineEnded);

    // A text of the form's first line that the program says itself when it
    // has decided, as its last word: shown by the form, it is not repeated.
    void HoldBack(std::string strText) { m_strHeldBack = std::move(strText); }

    bool IsUpdateEnabled() const { return m_bUpdateEnabled; }
    const std::string& LineText(int nLine) const { return m_astrLines.at(static_cast<std::size_t>(nLine)); }

private:
    void EndQuestionLine();
    void DrawBar(std::uint64_t nCompleted, std::uint64_t nTotal);

    std::FILE* m_pOut;
    std::FILE* m_pErr;
    const bool m_bTerminal;
    std::array<std::string, 3> m_astrLines{};
    std::string m_strHeldBack;
    bool m_bUpdateEnabled = false;
    bool m_bBarShown = false;
    bool m_bAsking = false;
    // The question is the last output and the cursor stands after it.
    bool m_bQuestionLineOpen = false;
    int m_nTenthsShown = -1;
    std::chrono::steady_clock::time_point m_progressStart{};
    std::chrono::steady_clock::time_point m_lastDrawn{};
    // Characters of the bar on the current line, which the next one covers.
    std::size_t m_nBarLength = 0;
};
