/*
 * Runs a modal dialog that lets the user pick an input and an output port, either one by one or as
 * a ready pair. Run hands its own object to DialogProc through the creation parameter, and
 * DialogProc passes later messages on to OnMessage. Each list item carries its index in the offer
 * as item data, which links a selection back to a port or pair. Picking in one list updates the
 * others and the OK button. The result stays empty unless OnUse or OnSearchAll sets it, so
 * cancelling returns nothing.
 */
#include "frontends/win32/port_chooser_dialog.h"

#include "frontends/win32/dialog_ids.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// Texts are added as the system gave the ports' names, in its ANSI code page.
void AddItem(HWND hList, const std::string& strText, LPARAM nData)
{
    const LRESULT nItem = ::SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(strText.c_str()));
    // A negative result is a list box error; there is then no item to attach the index to.
    if (nItem >= 0)
        ::SendMessageA(hList, LB_SETITEMDATA, static_cast<WPARAM>(nItem), nData);
}

// A list box scrolls sideways only as far as it is told: as far as its
// widest item, so that long port names can be read whole.
void FitWidthToItems(HWND hList)
{
    const HDC hDc = ::GetDC(hList);
    if (!hDc)
        return;
    // A fresh device context has the system font, so the text is measured in the list's own font.
    // A null answer means the list uses the system font too, and nothing needs selecting.
    const auto hFont = reinterpret_cast<HFONT>(::SendMessageA(hList, WM_GETFONT, 0, 0));
    const HGDIOBJ hOldFont = hFont ? ::SelectObject(hDc, hFont) : nullptr;
    LONG nWidest = 0;
    const auto nCount = static_cast<int>(::SendMessageA(hList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        const auto nLength = ::SendMessageA(hList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (nLength <= 0)
            continue;
        // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence one more
        // byte.
        std::string strText(static_cast<std::size_t>(nLength) + 1, '\0');
        ::SendMessageA(hList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(strText.data()));
        SIZE size{};
        ::GetTextExtentPoint32A(hDc, strText.c_str(), static_cast<int>(nLength), &size);
        nWidest = std::max(nWidest, size.cx);
    }
    // The list's font must not stay selected in a device context that is given back.
    if (hOldFont)
        ::SelectObject(hDc, hOldFont);
    ::ReleaseDC(hList, hDc);
    ::SendMessageA(hList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(nWidest + ::GetSystemMetrics(SM_CXEDGE) * 4), 0);
}

}  // namespace

std::optional<SPortChoice> CPortChooserDialog::Run(HWND hOwner, const SPortsOffer& offer)
{
    // The object can live on the stack because DialogBoxParamA returns only after the dialog has
    // ended.
    CPortChooserDialog dialog(offer);
    ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PORTS), hOwner, &CPortChooserDialog::DialogProc,
                      reinterpret_cast<LPARAM>(&dialog));
    return dialog.m_choice;
}

INT_PTR CALLBACK CPortChooserDialog::DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == WM_INITDIALOG) {
        ::SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        auto* pDialog = reinterpret_cast<CPortChooserDialog*>(lParam);
        pDialog->m_hWnd = hWnd;
        pDialog->FillLists();
        pDialog->SelectCurrent();
        return TRUE;
    }
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no pointer yet and get the
    // default handling.
    auto* pDialog = reinterpret_cast<CPortChooserDialog*>(::GetWindowLongPtrA(hWnd, DWLP_USER));
    return pDialog ? pDialog->OnMessage(nMessage, wParam) : FALSE;
}

INT_PTR CPortChooserDialog::OnMessage(UINT nMessage, WPARAM wParam)
{
    if (nMessage != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the two handlers can set each other's lists without
    // calling each other in a loop.
    case IDC_PORT_PAIRS:
        if (HIWORD(wParam) == LBN_SELCHANGE)
            OnPairPicked();
        return TRUE;
    case IDC_PORT_INPUTS:
    case IDC_PORT_OUTPUTS:
        if (HIWORD(wParam) == LBN_SELCHANGE)
            OnPortPicked();
        return TRUE;
    case IDOK:
        OnUse();
        return TRUE;
    case IDC_SEARCH_ALL_PORTS:
        OnSearchAll();
        return TRUE;
    case IDCANCEL:
        // Also the caption's Close button and Escape.
        ::EndDialog(m_hWnd, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// Gives the selected item's index in the offer, not its place in the list, or -1 when nothing is
// selected.
int CPortChooserDialog::Selected(int nList) const
{
    const auto nItem = static_cast<int>(::SendMessageA(Control(nList), LB_GETCURSEL, 0, 0));
    if (nItem < 0)
        return -1;
    return static_cast<int>(::SendMessageA(Control(nList), LB_GETITEMDATA, static_cast<WPARAM>(nItem), 0));
}

void CPortChooserDialog::FillLists()
{
    for (std::size_t i = 0; i < m_offer.astrInputs.size(); ++i)
        AddItem(Control(IDC_PORT_INPUTS), m_offer.astrInputs[i], static_cast<LPARAM>(i));
    for (std::size_t i = 0; i < m_offer.astrOutputs.size(); ++i)
        AddItem(Control(IDC_PORT_OUTPUTS), m_offer.astrOutputs[i], static_cast<LPARAM>(i));
    for (std::size_t i = 0; i < m_offer.pairs.size(); ++i) {
        // A pair without a text is left out, so places and indexes can differ: if pair 1 of three
        // is skipped, pair 2 may stand at item 1 but still carries 2.
        if (const auto strText = m_offer.PairText(m_offer.pairs[i]))
            AddItem(Control(IDC_PORT_PAIRS), *strText, static_cast<LPARAM>(i));
    }
    for (const int nList : {IDC_PORT_INPUTS, IDC_PORT_OUTPUTS, IDC_PORT_PAIRS})
        FitWidthToItems(Control(nList));
}

void CPortChooserDialog::SelectCurrent()
{
    const auto selectTaken = [this](int nList, const std::vector<std::string>& astrNames, const auto& takes) {
        const auto it = std::find_if(astrNames.begin(), astrNames.end(), takes);
        if (it != astrNames.end())
            ::SendMessageA(Control(nList), LB_SETCURSEL, static_cast<WPARAM>(it - astrNames.begin()), 0);
    };
    // An empty text takes every port: nothing in particular was chosen.
    const SPortChoice& current = m_offer.current;
    if (!current.strIn.empty())
        selectTaken(IDC_PORT_INPUTS, m_offer.astrInputs,
                    [&](const std::string& strName) { return ChoiceTakesInput(current, strName); });
    if (!current.strOut.empty())
        selectTaken(IDC_PORT_OUTPUTS, m_offer.astrOutputs,
                    [&](const std::string& strName) { return ChoiceTakesOutput(current, strName); });
    // Selecting from code notifies nobody, so the pairs list and the OK button are brought into
    // line here, also when no port was selected.
    OnPortPicked();
}

// The port lists' items are in the ports' order: an item's index is its port's.
void CPortChooserDialog::OnPairPicked()
{
    const int nPair = Selected(IDC_PORT_PAIRS);
    if (nPair >= 0) {
        const SPortPair& pair = m_offer.pairs.at(static_cast<std::size_t>(nPair));
        ::SendMessageA(Control(IDC_PORT_INPUTS), LB_SETCURSEL, static_cast<WPARAM>(pair.nIn), 0);
        ::SendMessageA(Control(IDC_PORT_OUTPUTS), LB_SETCURSEL, static_cast<WPARAM>(pair.nOut), 0);
    }
    ::EnableWindow(Control(IDOK), Selected(IDC_PORT_INPUTS) >= 0 && Selected(IDC_PORT_OUTPUTS) >= 0);
}

// The pairs list shows the pair of the two ports picked, when the search has one.
void CPortChooserDialog::OnPortPicked()
{
    const int nIn = Selected(IDC_PORT_INPUTS);
    const int nOut = Selected(IDC_PORT_OUTPUTS);
    const HWND hPairs = Control(IDC_PORT_PAIRS);
    // An index of -1 clears the selection, which is what happens when no pair matches.
    WPARAM nMatch = static_cast<WPARAM>(-1);
    const auto nCount = static_cast<int>(::SendMessageA(hPairs, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        const auto nPair = static_cast<std::size_t>(::SendMessageA(hPairs, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        // With input 0 and output 2 picked, a pair (0, 1) is passed over and (0, 2) is taken.
        if (m_offer.pairs.at(nPair).nIn == nIn && m_offer.pairs.at(nPair).nOut == nOut) {
            nMatch = static_cast<WPARAM>(i);
            break;
        }
    }
    ::SendMessageA(hPairs, LB_SETCURSEL, nMatch, 0);
    ::EnableWindow(Control(IDOK), nIn >= 0 && nOut >= 0);
}

void CPortChooserDialog::OnUse()
{
    const int nIn = Selected(IDC_PORT_INPUTS);
    const int nOut = Selected(IDC_PORT_OUTPUTS);
    // Without both ports the dialog stays open; -1 cast to size_t would make at() throw.
    if (nIn < 0 || nOut < 0)
        return;
    m_choice = SPortChoice{.strIn = m_offer.astrInputs.at(static_cast<std::size_t>(nIn)),
                           .strOut = m_offer.astrOutputs.at(static_cast<std::size_t>(nOut)),
                           .bWholeNames = true};
    ::EndDialog(m_hWnd, IDOK);
}

void CPortChooserDialog::OnSearchAll()
{
    // A choice with empty texts, unlike no choice at all: Run returns a value here, and nullopt
    // after Cancel.
    m_choice = SPortChoice{};
    ::EndDialog(m_hWnd, IDC_SEARCH_ALL_PORTS);
}
