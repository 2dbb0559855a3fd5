#include "frontends/cli/terminal_surface.h"

#include <algorithm>

namespace {

constexpr std::string_view kFailedPrefix = "Update failed: ";
constexpr int kBarWidth = 30;
constexpr std::chrono::milliseconds kRedrawEvery{100};

std::string Kib(std::uint64_t nBytes)
{
    char szText[32];
    std::snprintf(szText, sizeof szText, "%.1f", static_cast<double>(nBytes) / 1024.0);
    return szText;
}

// Right-aligned in three places.
std::string Percent(int nPercent)
{
    const std::string strNumber = std::to_string(nPercent);
    return std::string(strNumber.size() < 3 ? 3 - strNumber.size() : 0, ' ') + strNumber;
}

}  // namespace

CTerminalSurface::CTerminalSurface(std::FILE* pOut, std::FILE* pErr, bool bTerminal)
    : m_pOut(pOut), m_pErr(pErr), m_bTerminal(bTerminal)
{
}

CTerminalSurface::~CTerminalSurface()
{
    EndBar();
}

void CTerminalSurface::SetLine(int nLine, const std::string& strText)
{
    std::string& strShown = m_astrLines.at(static_cast<std::size_t>(nLine));
    if (strText == strShown)
        return;
    strShown = strText;
    if (strText.empty() || (nLine == 0 && strText == m_strHeldBack))
        return;
    // The form's texts may start with a blank of their own. Failures and the
    // notes of the last line are for the person, not for a script reading the output.
    const auto nFirst = strText.find_first_not_of(' ');
    const bool bError = strText.starts_with(kFailedPrefix) || nLine == 2;
    Say(nFirst == std::string::npos ? strText : strText.substr(nFirst), bError);
}

void CTerminalSurface::EnableButton(EButton eButton, bool bEnable)
{
    if (eButton == EButton::Update)
        m_bUpdateEnabled = bEnable;
}

void CTerminalSurface::Say(const std::string& strText, bool bError)
{
    EndBar();
    EndQuestionLine();
    std::fprintf(bError ? m_pErr : m_pOut, "%s\n", strText.c_str());
    std::fflush(bError ? m_pErr : m_pOut);
}

void CTerminalSurface::EndBar()
{
    if (!m_bBarShown)
        return;
    std::fputc('\n', m_pOut);
    std::fflush(m_pOut);
    m_bBarShown = false;
    m_nBarLength = 0;
}

void CTerminalSurface::Ask(const std::string& strQuestion)
{
    EndBar();
    std::fputs(strQuestion.c_str(), m_pOut);
    std::fflush(m_pOut);
    m_bAsking = true;
    m_bQuestionLineOpen = true;
}

void CTerminalSurface::EndQuestion(bool bLineEnded)
{
    if (bLineEnded)
        m_bQuestionLineOpen = false;
    EndQuestionLine();
    m_bAsking = false;
}

void CTerminalSurface::EndQuestionLine()
{
    if (!m_bQuestionLineOpen)
        return;
    std::fputc('\n', m_pOut);
    std::fflush(m_pOut);
    m_bQuestionLineOpen = false;
}

void CTerminalSurface::SetProgressState(EState eState)
{
    if (eState == EState::NoProgress) {
        EndBar();
        m_nTenthsShown = -1;
    }
}

void CTerminalSurface::SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal)
{
    if (nTotal == 0)
        return;
    // The range is set before the area's first line: the bar starts with the first packet.
    if (nCompleted == 0) {
        m_progressStart = std::chrono::steady_clock::now();
        return;
    }
    // The person is reading a question; the progress shows again after the answer.
    if (m_bAsking)
        return;
    // The total covers the program and voice images; a script may write more.
    nCompleted = std::min(nCompleted, nTotal);
    if (m_bTerminal) {
        DrawBar(nCompleted, nTotal);
        return;
    }
    const int nTenths = static_cast<int>(nCompleted * 10 / nTotal);
    if (nTenths == m_nTenthsShown)
        return;
    m_nTenthsShown = nTenths;
    std::fprintf(m_pOut, "Progress: %d %% (%s of %s KiB)\n", nTenths * 10, Kib(nCompleted).c_str(),
                 Kib(nTotal).c_str());
    std::fflush(m_pOut);
}

void CTerminalSurface::DrawBar(std::uint64_t nCompleted, std::uint64_t nTotal)
{
    // A console draws slowly (Windows' draws character by character): ten
    // times a second is as often as a person reads it. The full bar is
    // always drawn.
    const auto now = std::chrono::steady_clock::now();
    if (m_bBarShown && nCompleted < nTotal && now - m_lastDrawn < kRedrawEvery)
        return;
    m_lastDrawn = now;
    const int nFilled = static_cast<int>(nCompleted * kBarWidth / nTotal);
    const int nPercent = static_cast<int>(nCompleted * 100 / nTotal);
    std::string strLeft = "--:--";
    const auto elapsed = now - m_progressStart;
    if (nCompleted > 0 && elapsed > std::chrono::seconds(1)) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(elapsed * (nTotal - nCompleted) / nCompleted);
        // Room for any two numbers the types can hold, however long the wait.
        char szLeft[48];
        std::snprintf(szLeft, sizeof szLeft, "%lld:%02lld", static_cast<long long>(left.count() / 60),
                      static_cast<long long>(left.count() % 60));
        strLeft = szLeft;
    }
    std::string strBar = "[" + std::string(nFilled, '#') + std::string(kBarWidth - nFilled, ' ') + "] " +
                         Kib(nCompleted) + " / " + Kib(nTotal) + " KiB " + Percent(nPercent) + " % " + strLeft +
                         " left";
    // Spaces, not the terminal's erase sequence, clear what a longer bar
    // left: every console takes them, also one that shows escape sequences
    // as they are.
    const std::size_t nLength = strBar.size();
    if (nLength < m_nBarLength)
        strBar.append(m_nBarLength - nLength, ' ');
    m_nBarLength = nLength;
    std::fprintf(m_pOut, "\r%s", strBar.c_str());
    std::fflush(m_pOut);
    m_bBarShown = true;
}
