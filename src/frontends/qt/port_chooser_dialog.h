#pragma once

#include "ui/form_surface.h"

#include <QDialog>

#include <optional>

class QListWidget;
class QPushButton;

// "MIDI ports": the system's inputs and outputs and the pairs the search
// tries, from which a person picks the input and output of their interface,
// or goes back to searching every port. Picking a pair picks its two ports.
class CPortChooserDialog final : public QDialog {
public:
    CPortChooserDialog(const SPortsOffer& offer, QWidget* pParent);

    // After the dialog closed: the ports picked, as whole names; an empty
    // choice for searching all; nothing when it was cancelled.
    const std::optional<SPortChoice>& Choice() const { return m_choice; }

    // For tests: the controls as a person sees them.
    QListWidget& Inputs() const { return *m_pInputs; }
    QListWidget& Outputs() const { return *m_pOutputs; }
    QListWidget& Pairs() const { return *m_pPairs; }
    QPushButton& UseButton() const { return *m_pUse; }
    QPushButton& SearchAllButton() const { return *m_pSearchAll; }
    QPushButton& CancelButton() const { return *m_pCancel; }

private:
    void FillLists();
    void SelectCurrent();
    const SPortPair& PairOfRow(int nRow) const;
    void OnPairPicked();
    void OnPortPicked();
    void OnUse();
    void OnSearchAll();

    const SPortsOffer m_offer;
    std::optional<SPortChoice> m_choice;
    QListWidget* m_pInputs;
    QListWidget* m_pOutputs;
    QListWidget* m_pPairs;
    QPushButton* m_pUse;
    QPushButton* m_pSearchAll;
    QPushButton* m_pCancel;
};
