#pragma once

#include "ui/form_surface.h"

#include <windows.h>

#include <optional>

// "MIDI ports", dialog template IDD_PORTS: the system's inputs and outputs
// and the pairs the search tries, from which a person picks the input and
// output of their interface, or goes back to searching every port. Picking a
// pair picks its two ports.
class CPortChooserDialog {
public:
    // Shows the dialog, modal over hOwner, until the person answers: the
    // ports picked, as whole names; an empty choice for searching all;
    // nothing when they cancelled or the dialog could not be made.
    static std::optional<SPortChoice> Run(HWND hOwner, const SPortsOffer& offer);

private:
    explicit CPortChooserDialog(const SPortsOffer& offer) : m_offer(offer) {}

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT nMessage, WPARAM wParam);
    void FillLists();
    void SelectCurrent();
    void OnPairPicked();
    void OnPortPicked();
    void OnUse();
    void OnSearchAll();
    HWND Control(int nId) const { return ::GetDlgItem(m_hWnd, nId); }
    int Selected(int nList) const;

    const SPortsOffer& m_offer;
    HWND m_hWnd = nullptr;
    std::optional<SPortChoice> m_choice;
};
