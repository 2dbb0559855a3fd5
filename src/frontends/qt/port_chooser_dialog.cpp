/*
 * Keeps three lists in step and turns the selection into a port choice. The constructor fills the
 * lists, selects what the current choice takes and only then connects the signals. From then on a
 * picked pair selects its two ports, and a picked port looks for its pair, with signal blockers
 * keeping one handler from setting off the other. m_choice gets a value only in OnUse and
 * OnSearchAll, so a cancelled dialog leaves it empty.
 */
#include "frontends/qt/port_chooser_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstddef>
#include <string>

namespace {

// Reads the bytes as UTF-8.
QString Text(const std::string& strText)
{
    return QString::fromStdString(strText);
}

// The rows of the port lists are the ports' indexes; none selected: -1.
int SelectedRow(const QListWidget& list)
{
    // Asks for the selection rather than the current row, because clearSelection() leaves the
    // current row in place.
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? -1 : list.row(selected.front());
}

QListWidget* MakeList(QWidget* pParent)
{
    auto* pList = new QListWidget(pParent);
    pList->setSelectionMode(QAbstractItemView::SingleSelection);
    pList->setMinimumHeight(72);
    return pList;
}

QLabel* MakeLabel(const QString& strText, QWidget* pBuddy, QWidget* pParent)
{
    auto* pLabel = new QLabel(strText, pParent);
    // The buddy makes the label's & letter a shortcut that moves the focus to the list.
    pLabel->setBuddy(pBuddy);
    return pLabel;
}

}  // namespace

CPortChooserDialog::CPortChooserDialog(const SPortsOffer& offer, QWidget* pParent)
    : QDialog(pParent), m_offer(offer), m_pInputs(MakeList(this)), m_pOutputs(MakeList(this)),
      m_pPairs(MakeList(this))
{
    setWindowTitle(QStringLiteral("MIDI ports"));

    auto* pPortGrid = new QGridLayout;
    pPortGrid->addWidget(MakeLabel(QStringLiteral("MIDI &inputs"), m_pInputs, this), 0, 0);
    pPortGrid->addWidget(MakeLabel(QStringLiteral("MIDI &outputs"), m_pOutputs, this), 0, 1);
    pPortGrid->addWidget(m_pInputs, 1, 0);
    pPortGrid->addWidget(m_pOutputs, 1, 1);

    auto* pButtons = new QDialogButtonBox(this);
    m_pUse = pButtons->addButton(QStringLiteral("&Use these ports"), QDialogButtonBox::AcceptRole);
    m_pSearchAll = pButtons->addButton(QStringLiteral("&Search all ports"), QDialogButtonBox::ResetRole);
    m_pCancel = pButtons->addButton(QDialogButtonBox::Cancel);
    m_pUse->setDefault(true);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pPortGrid, 3);
    pLayout->addWidget(MakeLabel(QStringLiteral("&Pairs the search tries"), m_pPairs, this));
    pLayout->addWidget(m_pPairs, 2);
    pLayout->addWidget(pButtons);

    FillLists();
    // Runs before the connections below, so selecting rows here does not call the handlers;
    // SelectCurrent calls OnPortPicked itself.
    SelectCurrent();

    connect(m_pPairs, &QListWidget::itemSelectionChanged, this, [this] { OnPairPicked(); });
    connect(m_pInputs, &QListWidget::itemSelectionChanged, this, [this] { OnPortPicked(); });
    connect(m_pOutputs, &QListWidget::itemSelectionChanged, this, [this] { OnPortPicked(); });
    // Each button closes the dialog through its own click; the button box's accepted and rejected
    // signals are not connected.
    connect(m_pUse, &QPushButton::clicked, this, [this] { OnUse(); });
    connect(m_pSearchAll, &QPushButton::clicked, this, [this] { OnSearchAll(); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 400);
}

void CPortChooserDialog::FillLists()
{
    for (const std::string& strName : m_offer.astrInputs)
        m_pInputs->addItem(Text(strName));
    for (const std::string& strName : m_offer.astrOutputs)
        m_pOutputs->addItem(Text(strName));
    // A pair without a text gets no row, so rows and pair indexes can differ: if pairs[1] has
    // none, pairs[2] sits in row 1. Each item therefore carries its pair's index for PairOfRow.
    for (std::size_t i = 0; i < m_offer.pairs.size(); ++i) {
        if (const auto strText = m_offer.PairText(m_offer.pairs[i])) {
            auto* pItem = new QListWidgetItem(Text(*strText), m_pPairs);
            pItem->setData(Qt::UserRole, static_cast<int>(i));
        }
    }
}

void CPortChooserDialog::SelectCurrent()
{
    // Selects the first name the choice takes; with no match the list stays without a selection.
    const auto selectTaken = [](QListWidget& list, const std::vector<std::string>& astrNames, const auto& takes) {
        for (std::size_t i = 0; i < astrNames.size(); ++i) {
            if (takes(astrNames[i])) {
                list.setCurrentRow(static_cast<int>(i));
                return;
            }
        }
    };
    // An empty text takes every port: nothing in particular was chosen.
    const SPortChoice& current = m_offer.current;
    if (!current.strIn.empty())
        selectTaken(*m_pInputs, m_offer.astrInputs,
                    [&](const std::string& strName) { return ChoiceTakesInput(current, strName); });
    if (!current.strOut.empty())
        selectTaken(*m_pOutputs, m_offer.astrOutputs,
                    [&](const std::string& strName) { return ChoiceTakesOutput(current, strName); });
    // Brings the pairs list and the Use button in line with the ports just selected.
    OnPortPicked();
}

const SPortPair& CPortChooserDialog::PairOfRow(int nRow) const
{
    // nRow must be an existing row, since item() returns null for any other.
    return m_offer.pairs.at(static_cast<std::size_t>(m_pPairs->item(nRow)->data(Qt::UserRole).toInt()));
}

void CPortChooserDialog::OnPairPicked()
{
    const int nRow = SelectedRow(*m_pPairs);
    if (nRow >= 0) {
        const SPortPair& pair = PairOfRow(nRow);
        // Without the blockers, setting the input would run OnPortPicked while the output is still
        // the old one. Going from ports 0 and 0 to pair 1 and 1, it would look for 1 and 0 and
        // could clear the pair just picked.
        const QSignalBlocker inputsQuiet(m_pInputs);
        const QSignalBlocker outputsQuiet(m_pOutputs);
        m_pInputs->setCurrentRow(pair.nIn);
        m_pOutputs->setCurrentRow(pair.nOut);
    }
    // The blocked lists did not run OnPortPicked, so the button is updated here. When no pair is
    // selected, the ports stay as they are.
    m_pUse->setEnabled(SelectedRow(*m_pInputs) >= 0 && SelectedRow(*m_pOutputs) >= 0);
}

// The pairs list shows the pair of the two ports picked, when the search has one.
void CPortChooserDialog::OnPortPicked()
{
    const int nIn = SelectedRow(*m_pInputs);
    const int nOut = SelectedRow(*m_pOutputs);
    // Keeps the clearing and selecting below from coming back through OnPairPicked.
    const QSignalBlocker pairsQuiet(m_pPairs);
    m_pPairs->clearSelection();
    for (int nRow = 0; nRow < m_pPairs->count(); ++nRow) {
        const SPortPair& pair = PairOfRow(nRow);
        if (pair.nIn == nIn && pair.nOut == nOut) {
            m_pPairs->setCurrentRow(nRow);
            break;
        }
    }
    // Two selected ports are enough, even when no listed pair joins them.
    m_pUse->setEnabled(nIn >= 0 && nOut >= 0);
}

void CPortChooserDialog::OnUse()
{
    const int nIn = SelectedRow(*m_pInputs);
    const int nOut = SelectedRow(*m_pOutputs);
    // Keeps a -1 from becoming a huge index, for which at() would throw.
    if (nIn < 0 || nOut < 0)
        return;
    m_choice = SPortChoice{.strIn = m_offer.astrInputs.at(static_cast<std::size_t>(nIn)),
                           .strOut = m_offer.astrOutputs.at(static_cast<std::size_t>(nOut)),
                           .bWholeNames = true};
    accept();
}

void CPortChooserDialog::OnSearchAll()
{
    // An empty choice is still a value, which tells searching all ports from a cancel.
    m_choice = SPortChoice{};
    accept();
}
