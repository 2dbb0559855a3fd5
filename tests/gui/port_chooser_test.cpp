// The window's Ports button and its "MIDI ports" chooser under the offscreen
// platform, driven with the mouse as a person would: on their own, and in the
// whole program in virtual time.

#include "app/tamrin_app.h"
#include "emulator/module_emulator.h"
#include "engine/commands.h"
#include "frontends/qt/form_window.h"
#include "frontends/qt/port_chooser_dialog.h"
#include "memory_settings.h"
#include "midi/backends/virtual/virtual_backend.h"
#include "platform/command_target.h"
#include "platform/sim_loop.h"
#include "temp_directory.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// How a test answers the chooser.
using FAnswer = std::function<void(CPortChooserDialog&)>;

// Qt Test passes table values through QVariant, so a type used in addColumn and QFETCH has to be
// declared as a metatype, at global scope and before the tables that use it.
Q_DECLARE_METATYPE(SPortChoice)
Q_DECLARE_METATYPE(std::optional<SPortChoice>)
Q_DECLARE_METATYPE(FAnswer)

// A choice as a failed comparison prints it.
char* toString(const std::optional<SPortChoice>& choice)
{
    // Both returns give memory allocated with new[], as Qt Test frees the text with delete[] after
    // printing it; a plain literal returned here would break that. The function stays outside the
    // unnamed namespace so that QCOMPARE finds it through the namespace of SPortChoice.
    if (!choice)
        return qstrdup("nothing");
    return QTest::toString(QStringLiteral("{\"%1\", \"%2\", %3}")
                               .arg(QString::fromStdString(choice->strIn), QString::fromStdString(choice->strOut),
                                    choice->bWholeNames ? QStringLiteral("whole names") : QStringLiteral("parts")));
}

namespace {

QString ScreenshotPath(const char* szName)
{
    const QString strDir = QStringLiteral(ZVK_SCREENSHOT_DIR);
    // mkpath also makes missing parent folders and succeeds when the folder is already there, so
    // any test may come first. A folder that cannot be made shows up as a failed save in the
    // caller's QVERIFY.
    QDir().mkpath(strDir);
    return strDir + QLatin1Char('/') + QLatin1String(szName);
}

// The commands the window posts, as the form's logic would receive them.
class CPostedCommands final : public CCommandTarget {
public:
    bool OnCommand(std::uint32_t nCommand, std::intptr_t) override
    {
        // Commands are kept in the order they arrive and repeats are kept too, so a comparison
        // with the whole vector also catches a command posted twice.
        commands.push_back(nCommand);
        return true;
    }
    std::vector<std::uint32_t> commands;
};

// Two interfaces whose names differ only by a number, listed in another
// order on each side, the sequencer's own port, and a port that answers on
// another's output. The last pair names an input that is gone.
SPortsOffer TwoInterfacesOffer(SPortChoice current = {})
{
    // The pairs hold indices into the two lists above them, not names: {2, 3} joins input 2 with
    // output 3, both "USB MIDI Interface", and {1, 2} joins the two "2- USB MIDI Interface"
    // entries. Index 7 lies beyond the four inputs. The tests below use these row numbers, so
    // reordering a list or the pairs means changing their expectations as well.
    return {.astrInputs = {"Midi Through Port-0", "2- USB MIDI Interface", "USB MIDI Interface", "ZVK700 MIDI 1"},
            .astrOutputs = {"Midi Through Port-0", "ZVK700 MIDI 1", "2- USB MIDI Interface", "USB MIDI Interface"},
            .pairs = {{.nIn = 0, .nOut = 0, .eRule = EPairRule::SameName},
                      {.nIn = 3, .nOut = 1, .eRule = EPairRule::SameName},
                      {.nIn = 2, .nOut = 3, .eRule = EPairRule::SameName},
                      {.nIn = 1, .nOut = 2, .eRule = EPairRule::Answered},
                      {.nIn = 7, .nOut = 0, .eRule = EPairRule::SameName}},
            .current = std::move(current)};
}

int SelectedRow(const QListWidget& list)
{
    // Asks for the selection and not for the current row, since a Qt list can have a current item
    // while nothing is selected. No selection gives -1, the value the tests use for "no row".
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? -1 : list.row(selected.front());
}

void ClickRow(QListWidget& list, int nRow)
{
    // visualItemRect is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the list widget around it. The row must exist, since its item is passed on unchecked.
    const QRect rect = list.visualItemRect(list.item(nRow));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

QString PairText(const char* szIn, const char* szOut, EPairRule eRule)
{
    // The three-argument form of arg() fills all places in one pass, so a "%" in a port's name is
    // not taken for a further place.
    return QStringLiteral("%1  ->  %2 (%3)")
        .arg(QLatin1String(szIn), QLatin1String(szOut), QString::fromStdString(std::string(PairRuleText(eRule))));
}

// Answers the chooser the window is about to show modally, once its own event
// loop runs; tells whether it was modal over the window and the answer closed
// it. The chooser is closed all the same, so that a wrong answer fails the
// test instead of holding it.
struct SChooserAnswered {
    bool bModal = false;
    bool bClosed = false;
};

// Must be called before whatever opens the chooser, because that call does not return until the
// chooser is closed; the zero timer then fires inside the chooser's own event loop. The callback
// keeps references to the window and to the result, so both must live until it has run. With the
// window as its context, the timer is dropped if the window goes first.
void AnswerTheChooser(CFormWindow& window, FAnswer answer, SChooserAnswered& answered)
{
    QTimer::singleShot(0, &window, [&window, answer = std::move(answer), &answered] {
        // The cast gives null both when nothing is modal and when some other dialog is. In that
        // case the window's dialogs are rejected so the waiting call can return, and both flags
        // stay false, which fails the caller's checks.
        auto* pDialog = dynamic_cast<CPortChooserDialog*>(QApplication::activeModalWidget());
        if (!pDialog) {
            for (QDialog* pOther : window.findChildren<QDialog*>())
                pOther->reject();
            return;
        }
        // Read before the answer is given, since the answer normally closes the dialog.
        answered.bModal = pDialog->isModal() && pDialog->parentWidget() == &window;
        answer(*pDialog);
        // Taken before the fallback reject below, so it records what the answer did by itself.
        answered.bClosed = !pDialog->isVisible();
        if (pDialog->isVisible())
            pDialog->reject();
    });
}

int RowStartingWith(const QListWidget& list, const QString& strStart)
{
    // Gives the first row whose text begins with strStart, or -1 when there is none. Matching the
    // start lets a caller leave out the rule in brackets at the end of a pair's text.
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->text().startsWith(strStart))
            return i;
    return -1;
}

}  // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once for each row.
class CPortChooserTest final : public QObject {
    Q_OBJECT

private slots:
    void ThePortsButtonShowsOnlyWhenAskedAndPostsItsCommand();
    void TheListsShowThePortsAndThePairsInTheirOrder();
    void TheCurrentChoiceIsPreselected_data();
    void TheCurrentChoiceIsPreselected();
    void PickingAPairPicksItsPortsAndPickingPortsShowsTheirPair();
    void UseIsOfferedOnlyOnceAnInputAndAnOutputArePicked();
    void EachButtonGivesItsAnswer_data();
    void EachButtonGivesItsAnswer();
    void InTheWholeProgramThePortsChosenAreTriedAtOnceAndRemembered();
};

void CPortChooserTest::ThePortsButtonShowsOnlyWhenAskedAndPostsItsCommand()
{
    // Declared before the loop, so it is destroyed after the loop that is given a pointer to it.
    CPostedCommands posted;
    CSimLoop loop;
    loop.SetTarget(CLoop::ETarget::Form, &posted);
    CFormWindow window(loop);
    // A child widget counts as visible only while its window is shown, so without this the check
    // for a hidden button would pass for the wrong reason.
    window.Show();
    QVERIFY(!window.PortsButton().isVisible());
    QCOMPARE(window.PortsButton().text(), QStringLiteral("Ports..."));

    window.ShowPortsButton(true);
    QVERIFY(window.PortsButton().isVisible());
    // Beside Close, on its row, without covering it.
    QCOMPARE(window.PortsButton().y(), window.CloseButton().y());
    // QRect::right() is the last column inside the rectangle, so these strict comparisons mean
    // that Update, Ports and Close stand in that order and share no column.
    QVERIFY(window.PortsButton().geometry().right() < window.CloseButton().x());
    QVERIFY(window.PortsButton().geometry().left() > window.UpdateButton().geometry().right());

    // The window hands out its button as const, while mouseClick needs a widget it may change,
    // hence the cast.
    QTest::mouseClick(const_cast<QPushButton*>(&window.PortsButton()), Qt::LeftButton);
    // The command travels through the loop, so it reaches the recorder once the pending work has
    // run.
    loop.RunPending();
    QCOMPARE(posted.commands, std::vector<std::uint32_t>{Cmd::PortsButton});

    window.ShowPortsButton(false);
    QVERIFY(!window.PortsButton().isVisible());
    // Takes the recorder off the loop, so the loop holds no pointer to it while the locals are
    // destroyed.
    loop.SetTarget(CLoop::ETarget::Form, nullptr);
}

void CPortChooserTest::TheListsShowThePortsAndThePairsInTheirOrder()
{
    const SPortsOffer offer = TwoInterfacesOffer();
    CPortChooserDialog dialog(offer, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("MIDI ports"));
    const auto texts = [](const QListWidget& list) {
        QStringList astrTexts;
        for (int i = 0; i < list.count(); ++i)
            astrTexts << list.item(i)->text();
        return astrTexts;
    };
    // The texts are compared in the order of the offer: nothing may be sorted, because the rows
    // have to agree with the indices the pairs use.
    QCOMPARE(texts(dialog.Inputs()), (QStringList{"Midi Through Port-0", "2- USB MIDI Interface",
                                                  "USB MIDI Interface", "ZVK700 MIDI 1"}));
    QCOMPARE(texts(dialog.Outputs()), (QStringList{"Midi Through Port-0", "ZVK700 MIDI 1", "2- USB MIDI Interface",
                                                   "USB MIDI Interface"}));
    // The pair of a port that is gone is left out.
    QCOMPARE(texts(dialog.Pairs()),
             (QStringList{PairText("Midi Through Port-0", "Midi Through Port-0", EPairRule::SameName),
                          PairText("ZVK700 MIDI 1", "ZVK700 MIDI 1", EPairRule::SameName),
                          PairText("USB MIDI Interface", "USB MIDI Interface", EPairRule::SameName),
                          PairText("2- USB MIDI Interface", "2- USB MIDI Interface", EPairRule::Answered)}));
}

void CPortChooserTest::TheCurrentChoiceIsPreselected_data()
{
    // Each row must stream its values in the order of these columns. The three numbers are the
    // rows expected to be selected, with -1 for none, and an empty screenshot name means no
    // picture is saved.
    QTest::addColumn<SPortChoice>("current");
    QTest::addColumn<int>("nIn");
    QTest::addColumn<int>("nOut");
    QTest::addColumn<int>("nPair");
    QTest::addColumn<bool>("bUse");
    QTest::addColumn<QString>("strScreenshot");

    // The whole name, not the one that only contains it.
    QTest::newRow("whole names") << SPortChoice{"USB MIDI Interface", "USB MIDI Interface", true} << 2 << 3 << 2
                                 << true << QStringLiteral("zvk-updater-ports.png");
    // The input is given in small letters and still finds row 3; with output row 1 it makes the
    // pair {3, 1}, which is row 1 of the pairs.
    QTest::newRow("whole names, any case") << SPortChoice{"zvk700 midi 1", "ZVK700 MIDI 1", true} << 3 << 1 << 1
                                           << true << QString();
    // Input 3 and output 3 both exist, but no pair is {3, 3}. The pair list therefore shows
    // nothing selected, while Use is enabled all the same: a pair is a shortcut, not a condition.
    QTest::newRow("ports no pair joins") << SPortChoice{"ZVK700 MIDI 1", "USB MIDI Interface", true} << 3 << 3 << -1
                                         << true << QString();
    QTest::newRow("every port searched") << SPortChoice{} << -1 << -1 << -1 << false << QString();
    QTest::newRow("ports that are gone") << SPortChoice{"UM-ONE", "UM-ONE", true} << -1 << -1 << -1 << false << QString();
    // The empty output name must select no output, not match every one, and half a choice leaves
    // Use disabled.
    QTest::newRow("an input alone") << SPortChoice{"ZVK700 MIDI 1", "", true} << 3 << -1 << -1 << false << QString();
}

void CPortChooserTest::TheCurrentChoiceIsPreselected()
{
    QFETCH(SPortChoice, current);
    QFETCH(int, nIn);
    QFETCH(int, nOut);
    QFETCH(int, nPair);
    QFETCH(bool, bUse);
    QFETCH(QString, strScreenshot);
    CPortChooserDialog dialog(TwoInterfacesOffer(current), nullptr);
    dialog.show();
    QCOMPARE(SelectedRow(dialog.Inputs()), nIn);
    QCOMPARE(SelectedRow(dialog.Outputs()), nOut);
    QCOMPARE(SelectedRow(dialog.Pairs()), nPair);
    QCOMPARE(dialog.UseButton().isEnabled(), bUse);
    // The first row alone names a picture. The bytes qPrintable points to live until the end of
    // the whole expression, long enough for ScreenshotPath to copy them.
    if (!strScreenshot.isEmpty())
        QVERIFY(dialog.grab().save(ScreenshotPath(qPrintable(strScreenshot))));
}

void CPortChooserTest::PickingAPairPicksItsPortsAndPickingPortsShowsTheirPair()
{
    CPortChooserDialog dialog(TwoInterfacesOffer(), nullptr);
    dialog.show();
    // Row 3 of the pairs is {1, 2}, so input row 1 and output row 2 must follow. The two numbers
    // differ, so a mix-up of the pair's sides or of its row with the port's row would show.
    ClickRow(dialog.Pairs(), 3);
    QCOMPARE(SelectedRow(dialog.Inputs()), 1);
    QCOMPARE(SelectedRow(dialog.Outputs()), 2);
    QVERIFY(dialog.UseButton().isEnabled());

    // Another output: no pair of the search has these two.
    ClickRow(dialog.Outputs(), 0);
    // Input 1 with output 0 is in no pair, so the pair's selection has to go, while the input
    // picked through the pair stays.
    QCOMPARE(SelectedRow(dialog.Pairs()), -1);
    QCOMPARE(SelectedRow(dialog.Inputs()), 1);

    // After this click the ports are input 3 and output 0, still no pair; the click on output 1
    // completes {3, 1}, which is row 1 of the pairs.
    ClickRow(dialog.Inputs(), 3);
    ClickRow(dialog.Outputs(), 1);
    QCOMPARE(SelectedRow(dialog.Pairs()), 1);
}

void CPortChooserTest::UseIsOfferedOnlyOnceAnInputAndAnOutputArePicked()
{
    CPortChooserDialog dialog(TwoInterfacesOffer(), nullptr);
    dialog.show();
    QVERIFY(!dialog.UseButton().isEnabled());
    ClickRow(dialog.Inputs(), 2);
    QVERIFY(!dialog.UseButton().isEnabled());
    // A click on the disabled button must have no effect, which shows in the dialog still being
    // open.
    QTest::mouseClick(&dialog.UseButton(), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    ClickRow(dialog.Outputs(), 3);
    QVERIFY(dialog.UseButton().isEnabled());
    QVERIFY(dialog.SearchAllButton().isEnabled());
    QVERIFY(dialog.CancelButton().isEnabled());
}

void CPortChooserTest::EachButtonGivesItsAnswer_data()
{
    // Each row carries its own steps as a function, so one test body serves every way of closing
    // the chooser.
    QTest::addColumn<FAnswer>("answer");
    QTest::addColumn<std::optional<SPortChoice>>("expected");

    // Pair row 3 joins input 1 and output 2, and the answer gives their names as whole names, not
    // as indices.
    QTest::newRow("use the pair picked")
        << FAnswer([](CPortChooserDialog& d) {
               ClickRow(d.Pairs(), 3);
               QTest::mouseClick(&d.UseButton(), Qt::LeftButton);
           })
        << std::optional(SPortChoice{"2- USB MIDI Interface", "2- USB MIDI Interface", true});
    // Nothing is picked here: the expected ports are the current choice that
    // EachButtonGivesItsAnswer puts into the offer.
    QTest::newRow("use the ports preselected")
        << FAnswer([](CPortChooserDialog& d) { QTest::mouseClick(&d.UseButton(), Qt::LeftButton); })
        << std::optional(SPortChoice{"ZVK700 MIDI 1", "ZVK700 MIDI 1", true});
    QTest::newRow("Enter uses them too")
        << FAnswer([](CPortChooserDialog& d) { QTest::keyClick(&d, Qt::Key_Return); })
        << std::optional(SPortChoice{"ZVK700 MIDI 1", "ZVK700 MIDI 1", true});
    // An empty choice is an answer, to search every port, and differs from no choice at all, which
    // is what cancelling gives. Code that treats the two alike would fail one of these rows.
    QTest::newRow("search all ports")
        << FAnswer([](CPortChooserDialog& d) { QTest::mouseClick(&d.SearchAllButton(), Qt::LeftButton); })
        << std::optional(SPortChoice{});
    // Another pair is picked first, so the row also shows that cancelling drops what was picked.
    QTest::newRow("cancel")
        << FAnswer([](CPortChooserDialog& d) {
               ClickRow(d.Pairs(), 2);
               QTest::mouseClick(&d.CancelButton(), Qt::LeftButton);
           })
        << std::optional<SPortChoice>();
    QTest::newRow("Escape") << FAnswer([](CPortChooserDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); })
                            << std::optional<SPortChoice>();
    QTest::newRow("the caption's close button") << FAnswer([](CPortChooserDialog& d) { d.close(); })
                                                << std::optional<SPortChoice>();
}

// Through the window, as the form's logic asks: the chooser is modal over it
// and the call returns once the person has answered.
void CPortChooserTest::EachButtonGivesItsAnswer()
{
    QFETCH(FAnswer, answer);
    QFETCH(std::optional<SPortChoice>, expected);
    CSimLoop loop;
    CFormWindow window(loop);
    window.Show();
    SChooserAnswered answered;
    // Set up first, because ChoosePorts below blocks until the chooser is closed.
    AnswerTheChooser(window, answer, answered);
    const std::optional<SPortChoice> choice =
        window.ChoosePorts(TwoInterfacesOffer({"ZVK700 MIDI 1", "ZVK700 MIDI 1", true}));
    QVERIFY(answered.bModal);
    QVERIFY(answered.bClosed);
    QCOMPARE(choice, expected);
}

void CPortChooserTest::InTheWholeProgramThePortsChosenAreTriedAtOnceAndRemembered()
{
    CModuleEmulator module;
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    // The search alone would come to the module's ports only after 20 s.
    for (int k = 0; k < 20; ++k)
        backend.Plug("Other " + std::to_string(k));
    // Plugged last, after twenty other ports, so its pair comes late in the search.
    backend.Plug("ZVK700 MIDI 1", module, {.latency = 2ms});
    CTempDirectory lockDirectory;
    // Kept in memory and owned by the test, so what the program stored can be read at the end.
    CMemorySettings settings;
    CFormWindow window(loop);
    CTamrinApp app({.loop = loop, .backend = backend, .window = window, .form = window,
                    .lockDirectory = lockDirectory.Path(), .pSettings = &settings});
    QVERIFY(app.InitInstance());
    QVERIFY(!window.PortsButton().isVisible());

    // This is virtual time. The limit of 15 s lies below the 20 s the search needs to reach the
    // module, so the button must appear while the module is still not found.
    QVERIFY(loop.RunUntil([&] { return window.PortsButton().isVisible(); }, 15s));
    QCOMPARE(window.Line(0).text(), QStringLiteral("ZVK700 not found."));
    QVERIFY(!window.UpdateButton().isEnabled());
    QVERIFY(window.grab().save(ScreenshotPath("zvk-updater-not-found-ports.png")));

    QStringList astrPairs;
    SChooserAnswered answered;
    AnswerTheChooser(
        window,
        [&](CPortChooserDialog& dialog) {
            for (int i = 0; i < dialog.Pairs().count(); ++i)
                astrPairs << dialog.Pairs().item(i)->text();
            // The text ends at the opening bracket, so the row is found whatever rule made the
            // pair.
            const int nRow = RowStartingWith(dialog.Pairs(), QStringLiteral("ZVK700 MIDI 1  ->  ZVK700 MIDI 1 ("));
            // Leaving without a click keeps the dialog open; AnswerTheChooser then closes it with
            // bClosed false, and the test fails instead of hanging.
            if (nRow < 0)
                return;
            ClickRow(dialog.Pairs(), nRow);
            QTest::mouseClick(&dialog.UseButton(), Qt::LeftButton);
        },
        answered);
    QTest::mouseClick(const_cast<QPushButton*>(&window.PortsButton()), Qt::LeftButton);
    // Delivers the click's command, which opens the chooser, so this call returns after the answer
    // set up above has been given. The flags and the texts can be checked straight after it.
    loop.RunPending();
    QVERIFY(answered.bModal);
    QVERIFY(answered.bClosed);
    // Twenty other ports and the module's make 21 pairs, so the chooser offers those not yet tried
    // as well.
    QCOMPARE(astrPairs.size(), 21);

    // Chosen as the button shows, while another pair is being asked: the
    // search leaves it for the chosen one at once.
    QVERIFY(loop.RunUntil([&] { return window.UpdateButton().isEnabled(); }, 3s));
    QCOMPARE(window.Line(0).text(), QStringLiteral("Ver 1.20 --> 1.30"));
    QVERIFY(!window.PortsButton().isVisible());
    // The whole map is compared, so a missing key fails and so does any extra one.
    QCOMPARE(settings.values, (std::map<std::string, std::string>{{"ChosenInput", "ZVK700 MIDI 1"},
                                                                   {"ChosenOutput", "ZVK700 MIDI 1"}}));
}

// Makes the main function with a QApplication, which widgets need. The include after it brings in
// the code moc generates for the Q_OBJECT class defined in this source file.
QTEST_MAIN(CPortChooserTest)
#include "port_chooser_test.moc"
