#include "frontends/win32/form_dialog.h"

#include "app/main_frame.h"
#include "frontends/win32/dialog_ids.h"
#include "frontends/win32/port_chooser_dialog.h"
#include "platform/loop.h"

#include <commctrl.h>

#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr std::array<int, 3> kLines{IDC_LINE1, IDC_LINE2, IDC_LINE3};
// Posted to itself: the lines' font is put back after a DPI change.
constexpr UINT kLineFontMessage = WM_APP + 1;

}  // namespace

CFormDialog::CFormDialog(CLoop& loop) : m_loop(loop)
{
    ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_FORM), nullptr, &CFormDialog::DialogProc,
                         reinterpret_cast<LPARAM>(this));
    if (!m_hWnd)
        return;
    RemoveSizeItems();
    SetIcons();
    ApplyLineFont();
    AddLineTips();
}

CFormDialog::~CFormDialog()
{
    Destroy();
}

INT_PTR CALLBACK CFormDialog::DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == WM_INITDIALOG) {
        ::SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        reinterpret_cast<CFormDialog*>(lParam)->m_hWnd = hWnd;
        return TRUE;
    }
    auto* pDialog = reinterpret_cast<CFormDialog*>(::GetWindowLongPtrA(hWnd, DWLP_USER));
    return pDialog ? pDialog->OnMessage(nMessage, wParam) : FALSE;
}

INT_PTR CFormDialog::OnMessage(UINT nMessage, WPARAM wParam)
{
    if (nMessage == m_taskbar.CreatedMessage()) {
        m_taskbar.OnButtonCreated(m_hWnd);
        return TRUE;
    }
    switch (nMessage) {
    case WM_COMMAND:
        // The buttons post their ids as the form's commands. Escape (IDCANCEL)
        // closes nothing: only Close, the system menu and Alt+F4 do.
        if (HIWORD(wParam) == BN_CLICKED &&
            (LOWORD(wParam) == IDC_UPDATE || LOWORD(wParam) == IDC_CLOSE || LOWORD(wParam) == IDC_PORTS))
            m_loop.Post(LOWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_CLOSE)
            return FALSE;
        OnCloseRequest();
        return TRUE;
    case WM_CLOSE:
        OnCloseRequest();
        return TRUE;
    case WM_DPICHANGED:
        // The dialog manager rescales the dialog and gives every control the
        // dialog's new font; the lines get theirs back once it is done.
        ::PostMessageA(m_hWnd, kLineFontMessage, 0, 0);
        return FALSE;
    case kLineFontMessage:
        ApplyLineFont();
        return TRUE;
    default:
        return FALSE;
    }
}

void CFormDialog::OnCloseRequest()
{
    // The frame refuses while an update runs, and otherwise closes the
    // window itself, which arrives here as Destroy.
    if (m_pFrame)
        m_pFrame->OnSysCommand(CMainFrame::kScClose);
}

bool CFormDialog::PreTranslateMessage(MSG& message)
{
    if (m_pFrame && m_pFrame->PreTranslateMessage(message.message, static_cast<std::uint32_t>(message.wParam)))
        return true;
    return m_hWnd && ::IsDialogMessageA(m_hWnd, &message);
}

// The program's icon (resource 1) on the caption, the taskbar and Alt+Tab,
// each at the size the system uses there. Shared icons need no destroying.
void CFormDialog::SetIcons()
{
    const HINSTANCE hInstance = ::GetModuleHandleA(nullptr);
    for (const auto& [nWhich, nMetric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
        const int nSide = ::GetSystemMetrics(nMetric);
        const HANDLE hIcon = ::LoadImageA(hInstance, MAKEINTRESOURCEA(1), IMAGE_ICON, nSide, nSide, LR_SHARED);
        ::SendMessageA(m_hWnd, WM_SETICON, nWhich, reinterpret_cast<LPARAM>(hIcon));
    }
}

void CFormDialog::RemoveSizeItems()
{
    // The window keeps its size: Move and Close are all its menu offers.
    const HMENU hMenu = ::GetSystemMenu(m_hWnd, FALSE);
    for (const UINT nItem : {SC_SIZE, SC_RESTORE, SC_MAXIMIZE, SC_MINIMIZE})
        ::RemoveMenu(hMenu, nItem, MF_BYCOMMAND);
}

void CFormDialog::ApplyLineFont()
{
    // 8 points beside the dialog's 10, taken from the dialog's own font,
    // which the system sizes for the monitor's DPI. Courier New, not the
    // bitmap Courier, which has no sizes for high DPI.
    const auto hDialogFont = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    LOGFONTA dialogFont{};
    if (!hDialogFont || !::GetObjectA(hDialogFont, sizeof dialogFont, &dialogFont))
        return;
    LOGFONTA lineFont{};
    lineFont.lfHeight = ::MulDiv(dialogFont.lfHeight, 8, 10);
    lineFont.lfWeight = FW_NORMAL;
    lineFont.lfCharSet = DEFAULT_CHARSET;
    lineFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::strcpy(lineFont.lfFaceName, "Courier New");
    FontPtr pFont(::CreateFontIndirectA(&lineFont));
    if (!pFont)
        return;
    for (const int nLine : kLines)
        ::SendMessageA(Control(nLine), WM_SETFONT, reinterpret_cast<WPARAM>(pFont.get()), TRUE);
    // The lines no longer use the old font.
    m_pLineFont = std::move(pFont);
}

// A tip for each line, shown while the pointer rests on it: a line's tip
// tells more than the line has room for (where the failed update's log is).
void CFormDialog::AddLineTips()
{
    m_hTips = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                ::GetModuleHandleA(nullptr), nullptr);
    if (!m_hTips)
        return;
    // A long path wraps instead of running off the screen.
    ::SendMessageA(m_hTips, TTM_SETMAXTIPWIDTH, 0, 480);
    for (const int nLine : kLines) {
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_hWnd;
        tool.uId = reinterpret_cast<UINT_PTR>(Control(nLine));
        tool.lpszText = const_cast<char*>("");
        ::SendMessageA(m_hTips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

HWND CFormDialog::Button(EButton eButton) const
{
    return Control(eButton == EButton::Update ? IDC_UPDATE : IDC_CLOSE);
}

void CFormDialog::SetLine(int nLine, const std::string& strText)
{
    const int nId = kLines.at(static_cast<std::size_t>(nLine));
    ::SetWindowTextA(Control(nId), strText.c_str());
    Repaint(nId);
}

void CFormDialog::SetLineTip(int nLine, const std::string& strTip)
{
    if (!m_hTips)
        return;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(kLines.at(static_cast<std::size_t>(nLine))));
    tool.lpszText = const_cast<char*>(strTip.c_str());
    ::SendMessageA(m_hTips, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

void CFormDialog::EnableButton(EButton eButton, bool bEnable)
{
    ::EnableWindow(Button(eButton), bEnable);
    ::UpdateWindow(Button(eButton));
}

void CFormDialog::SetFocus(EButton eButton)
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Button(eButton)), TRUE);
}

void CFormDialog::SetProgressRange(int nLower, int nUpper)
{
    ::SendMessageA(Control(IDC_PROGRESS), PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
    Repaint(IDC_PROGRESS);
}

void CFormDialog::SetProgressPos(int nPos)
{
    ::SendMessageA(Control(IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(nPos), 0);
    Repaint(IDC_PROGRESS);
}

void CFormDialog::SetProgressStep(int nStep)
{
    ::SendMessageA(Control(IDC_PROGRESS), PBM_SETSTEP, static_cast<WPARAM>(nStep), 0);
}

void CFormDialog::SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue)
{
    // With visual styles Windows draws its own bar and ignores this colour.
    // That bar is kept: it is the one every user reads as progress, and it
    // is green as this colour is. The colour shows in the classic look.
    ::SendMessageA(Control(IDC_PROGRESS), PBM_SETBARCOLOR, 0, RGB(nRed, nGreen, nBlue));
}

void CFormDialog::EnableSystemClose(bool bEnable)
{
    ::EnableMenuItem(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
}

void CFormDialog::ShowPortsButton(bool bShow)
{
    ::ShowWindow(Control(IDC_PORTS), bShow ? SW_SHOWNA : SW_HIDE);
    ::UpdateWindow(m_hWnd);
}

std::optional<SPortChoice> CFormDialog::ChoosePorts(const SPortsOffer& offer)
{
    return CPortChooserDialog::Run(m_hWnd, offer);
}

void CFormDialog::SetTitle(const std::string& strTitle)
{
    ::SetWindowTextA(m_hWnd, strTitle.c_str());
}

void CFormDialog::Show()
{
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::UpdateWindow(m_hWnd);
}

void CFormDialog::Destroy()
{
    if (!m_hWnd)
        return;
    const HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    ::DestroyWindow(hWnd);
}
