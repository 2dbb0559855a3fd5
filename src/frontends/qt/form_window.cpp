/*
 * Lays out a fixed-size form from a table of dialog units and drives its controls. Button clicks
 * are posted to the loop as commands, and results come back through the setters, which change the
 * labels, bar and buttons. Closing takes two steps: a close request asks the installed handler,
 * and the window goes only once Destroy has set m_bDestroying.
 */
#include "frontends/qt/form_window.h"

#include "engine/commands.h"
#include "platform/loop.h"
#include "frontends/qt/app_icon.h"
#include "frontends/qt/port_chooser_dialog.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The form in dialog units: x, y, width, height.
struct SDluRect {
    int x, y, cx, cy;
};
constexpr SDluRect kForm{0, 0, 206, 138};
constexpr SDluRect kGroup{9, 10, 194, 84};
// The last line holds notes longer than its width: it wraps into the room
// above the progress bar.
constexpr std::array<SDluRect, 3> kLines{{{16, 19, 180, 12}, {28, 31, 168, 12}, {28, 42, 168, 22}}};
// Starts one unit below the end of the last line, 42 + 22 = 64.
constexpr SDluRect kProgress{18, 65, 176, 18};
constexpr SDluRect kUpdate{18, 110, 38, 20};
constexpr SDluRect kClose{156, 110, 38, 20};
// Ends at 114 + 38 = 152, four units left of Close.
constexpr SDluRect kPorts{114, 110, 38, 20};

// Dialog units follow the dialog's font: a quarter of its average character
// width across, an eighth of its height down.
class CDialogUnits {
public:
    // The alphabet string has 52 letters, so dividing its width by 26 gives twice the average, and
    // (n + 1) / 2 halves that with rounding. An advance of 390 pixels gives 15, then 16 / 2 = 8.
    explicit CDialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const QString strAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_nBaseX = (metrics.horizontalAdvance(strAlphabet) / 26 + 1) / 2;
        m_nBaseY = metrics.height();
    }
    QRect ToPixels(const SDluRect& r) const
    {
        // Multiplying before dividing loses a fraction only once: with a base of 7, x = 9 gives 63
        // / 4 = 15, while 9 * (7 / 4) would give 9.
        return {r.x * m_nBaseX / 4, r.y * m_nBaseY / 8, r.cx * m_nBaseX / 4, r.cy * m_nBaseY / 8};
    }

private:
    int m_nBaseX = 1;
    int m_nBaseY = 1;
};

}  // namespace

// The hints name a title, system menu and close button but no minimize or maximize button. The
// controls are made as children of this window, which deletes them with itself.
CFormWindow::CFormWindow(CLoop& loop)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_loop(loop)
{
    QFont dialogFont = font();
    dialogFont.setPointSize(10);
    dialogFont.setBold(true);
    setFont(dialogFont);
    // Must be measured with the same bold font that the window uses, since every rectangle below
    // is scaled by it.
    const CDialogUnits units(dialogFont);

    m_pGroup = new QGroupBox(this);
    m_pGroup->setGeometry(units.ToPixels(kGroup));

    // The lines have a font of their own, but their places still follow the dialog font's units.
    QFont lineFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lineFont.setPointSize(8);
    lineFont.setBold(false);
    for (std::size_t i = 0; i < m_apLines.size(); ++i) {
        QLabel* pLine = new QLabel(this);
        pLine->setFont(lineFont);
        pLine->setGeometry(units.ToPixels(kLines[i]));
        if (i == m_apLines.size() - 1) {
            pLine->setWordWrap(true);
            // Keeps a short note at the top of the taller label instead of centred in it.
            pLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        m_apLines[i] = pLine;
    }

    m_pProgress = new QProgressBar(this);
    m_pProgress->setGeometry(units.ToPixels(kProgress));
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);

    m_pUpdate = new QPushButton(QStringLiteral("Update"), this);
    m_pUpdate->setGeometry(units.ToPixels(kUpdate));
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    m_pClose->setGeometry(units.ToPixels(kClose));
    QObject::connect(m_pUpdate, &QPushButton::clicked, this, [this] { m_loop.Post(Cmd::UpdateButton); });
    QObject::connect(m_pClose, &QPushButton::clicked, this, [this] { m_loop.Post(Cmd::CloseButton); });
    m_pPorts = new QPushButton(QStringLiteral("Ports..."), this);
    m_pPorts->setGeometry(units.ToPixels(kPorts));
    m_pPorts->setVisible(false);
    QObject::connect(m_pPorts, &QPushButton::clicked, this, [this] { m_loop.Post(Cmd::PortsButton); });

    setWindowIcon(QIcon(QPixmap::fromImage(DrawAppIcon(256))));
    // The controls have fixed places and no layout, so the window must not be resized.
    setFixedSize(units.ToPixels(kForm).size());
}

CFormWindow::~CFormWindow() = default;

void CFormWindow::SetLine(int nLine, const std::string& strText)
{
    // An index outside 0 to 2 throws std::out_of_range; a negative one becomes a huge unsigned
    // value and throws too.
    QLabel* pLine = m_apLines.at(static_cast<std::size_t>(nLine));
    pLine->setText(QString::fromLocal8Bit(strText.c_str()));
    pLine->repaint();
}

void CFormWindow::SetLineTip(int nLine, const std::string& strTip)
{
    m_apLines.at(static_cast<std::size_t>(nLine))->setToolTip(QString::fromLocal8Bit(strTip.c_str()));
}

QPushButton& CFormWindow::Button(EButton eButton) const
{
    // Any value other than Update yields Close; the Ports button is not reached this way.
    return eButton == EButton::Update ? *m_pUpdate : *m_pClose;
}

void CFormWindow::EnableButton(EButton eButton, bool bEnable)
{
    Button(eButton).setEnabled(bEnable);
    Button(eButton).repaint();
}

void CFormWindow::SetFocus(EButton eButton)
{
    Button(eButton).setFocus();
}

void CFormWindow::SetProgressRange(int nLower, int nUpper)
{
    m_pProgress->setRange(nLower, nUpper);
    m_pProgress->repaint();
}

void CFormWindow::SetProgressPos(int nPos)
{
    // QProgressBar ignores a value outside its range, so the range has to be set first: with 0 to
    // 100, a position of 150 leaves the bar as it was.
    m_pProgress->setValue(nPos);
    m_pProgress->repaint();
}

void CFormWindow::SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue)
{
    QPalette palette = m_pProgress->palette();
    palette.setColor(QPalette::Highlight, QColor(nRed, nGreen, nBlue));
    m_pProgress->setPalette(palette);
}

void CFormWindow::ShowPortsButton(bool bShow)
{
    m_pPorts->setVisible(bShow);
    // The window's own paint covers the button's place, shown or not.
    repaint(m_pPorts->geometry());
}

std::optional<SPortChoice> CFormWindow::ChoosePorts(const SPortsOffer& offer)
{
    // exec() runs its own event loop until the dialog closes. The choice is copied into the return
    // value before the dialog is destroyed, and it has no value after a cancel.
    CPortChooserDialog dialog(offer, this);
    dialog.exec();
    return dialog.Choice();
}

void CFormWindow::SetTitle(const std::string& strTitle)
{
    setWindowTitle(QString::fromLocal8Bit(strTitle.c_str()));
}

void CFormWindow::Show()
{
    show();
}

void CFormWindow::Destroy()
{
    // Set before close(), because closeEvent runs inside that call and would otherwise ask the
    // handler again. It is not reset, so later close events are accepted too.
    m_bDestroying = true;
    close();
}

// The flag is read a second time after the handler, since the handler may have run Destroy in the
// meantime. If it returns true without that, the event is ignored and the window stays until
// Destroy; with no handler set, only Destroy closes it.
void CFormWindow::closeEvent(QCloseEvent* pEvent)
{
    // The frame decides: it refuses while an update runs, and otherwise
    // closes the window itself, which arrives here again as Destroy.
    if (m_bDestroying || (m_onCloseRequest && m_onCloseRequest() && m_bDestroying))
        pEvent->accept();
    else
        pEvent->ignore();
}
