// The updater's window under the offscreen platform, through a whole update
// in virtual time: its controls follow the form's logic.

#include "app_rig.h"
#include "frontends/qt/form_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Where screenshots go: the build tree, for people and for the README's image.
QString ScreenshotPath(const char* szName)
{
    const QString strDir = QStringLiteral(ZVK_SCREENSHOT_DIR);
    // QPixmap::save does not create folders, so the path is made first; mkpath also succeeds when
    // it already exists.
    QDir().mkpath(strDir);
    return strDir + QLatin1Char('/') + QLatin1String(szName);
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own loop, backend,
// window and lock directory, so no test depends on another having run.
class CFormWindowTest final : public QObject {
    Q_OBJECT

private slots:
    void TheWindowFollowsTheFormThroughAWholeUpdate();
    void AFailedUpdateShowsWhatToDoAndKeepsItsLogOnTheFailureLine();
    void ASecondStartShowsNoWindow();
};

// Drives one window through ready, updating, completed and closed. The loop is stepped by hand, so
// the state between two steps stands still while it is checked.
void CFormWindowTest::TheWindowFollowsTheFormThroughAWholeUpdate()
{
    CModuleEmulator module;
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    backend.Plug(CAppRig::kModulePort, module, {.latency = 2ms});
    CTempDirectory lockDirectory;
    CFormWindow window(loop);
    CRecordingTaskbar taskbar;
    CTamrinApp app({.loop = loop, .backend = backend, .window = window, .form = window, .pTaskbar = &taskbar,
                    .lockDirectory = lockDirectory.Path()});
    QVERIFY(app.InitInstance());
    // A request to close the window goes to the frame as a system command, and the handler's
    // result tells the window whether it may close. The close checks below rest on this.
    window.SetCloseRequestHandler([&app] { return app.Frame().OnSysCommand(CMainFrame::kScClose); });

    QCOMPARE(window.windowTitle(), QStringLiteral("ZVK700 updater"));
    QVERIFY(window.isVisible());
    QVERIFY(!window.UpdateButton().isEnabled());
    QCOMPARE(window.Line(0).text(), QStringLiteral("Connecting ZVK700 ..."));
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());

    QVERIFY(loop.RunUntil([&] { return window.UpdateButton().isEnabled(); }, 5s));
    QCOMPARE(window.Line(0).text(), QStringLiteral("Ver 1.20 --> 1.30"));
    QVERIFY(window.grab().save(ScreenshotPath("zvk-updater-ready.png")));

    // The accessor hands out a const button, while mouseClick takes a pointer to a mutable widget.
    QTest::mouseClick(const_cast<QPushButton*>(&window.UpdateButton()), Qt::LeftButton);
    loop.RunPending();
    QVERIFY(!window.UpdateButton().isEnabled());
    QVERIFY(!window.CloseButton().isEnabled());
    QVERIFY(!window.IsSystemCloseEnabled());
    // QWidget::close returns false when the close event is refused, so the window must still be
    // visible afterwards.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());

    // Stops part of the way through, at about a fifth of the bar's 1513882 steps, so that the
    // texts, the colour and the screenshot show a running update.
    QVERIFY(loop.RunUntil([&] { return window.ProgressBar().value() > 300000; }, 30min));
    QCOMPARE(window.Line(1).text(), QStringLiteral("Updating ..."));
    QCOMPARE(window.ProgressBar().maximum(), 1513882);
    QCOMPARE(window.ProgressBar().palette().color(QPalette::Highlight), QColor(67, 87, 60));
    QVERIFY(window.grab().save(ScreenshotPath("zvk-updater-updating.png")));

    // The button was seen disabled after the click, so its being enabled again marks the end of
    // the run.
    QVERIFY(loop.RunUntil([&] { return window.CloseButton().isEnabled(); }, 30min));
    QCOMPARE(window.Line(1).text(), QStringLiteral("Completed."));
    QCOMPARE(window.ProgressBar().value(), 0);
    QVERIFY(window.grab().save(ScreenshotPath("zvk-updater-completed.png")));

    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(loop.ExitCode(), std::optional<int>(0));
}

void CFormWindowTest::AFailedUpdateShowsWhatToDoAndKeepsItsLogOnTheFailureLine()
{
    CModuleEmulator module({}, {.aFailReply = {{.eKind = ERequestKind::WriteBlock, .nNth = 2,
                                                .strText = "Flash Write Error"}}});
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    CVirtualPort& port = backend.Plug(CAppRig::kModulePort, module, {.latency = 2ms});
    CTempDirectory lockDirectory;
    CTempDirectory state;
    CFormWindow window(loop);
    CRecordingTaskbar taskbar;
    CTamrinApp app({.loop = loop, .backend = backend, .window = window, .form = window, .pTaskbar = &taskbar,
                    .lockDirectory = lockDirectory.Path(), .runLog = {.folder = state.Path()}});
    QVERIFY(app.InitInstance());
    QVERIFY(loop.RunUntil([&] { return window.UpdateButton().isEnabled(); }, 5s));
    QTest::mouseClick(const_cast<QPushButton*>(&window.UpdateButton()), Qt::LeftButton);
    loop.RunPending();
    // Checked before waiting: otherwise the wait below could pass at once on the state from before
    // the update.
    QVERIFY(!window.CloseButton().isEnabled());
    QVERIFY(loop.RunUntil([&] { return window.CloseButton().isEnabled(); }, 30min));
    QCOMPARE(window.Line(1).text(), QStringLiteral("Update failed: Flash Write Error"));
    const QString strLogNote = window.Line(2).text();
    QVERIFY(strLogNote.startsWith(QStringLiteral("Log for support: ")));
    QCOMPARE(window.Line(1).toolTip(), strLogNote);

    // Another program starts sending into the port: line 3 names it.
    port.SetWriters({"Midi Through"});
    // Virtual time has to pass before the new sender shows up in the window.
    loop.RunFor(2s);
    QCOMPARE(window.Line(2).text(), QStringLiteral("Close Midi Through: it is sending to the ZVK700."));
    QCOMPARE(window.Line(1).toolTip(), strLogNote);
    QVERIFY(window.grab().save(ScreenshotPath("zvk-updater-failed-sender.png")));
}

// Both instances get the same lock directory, and the first stays alive to the end of the test, so
// the second must be turned away.
void CFormWindowTest::ASecondStartShowsNoWindow()
{
    CSimLoop loop;
    CVirtualMidiBackend backend(loop);
    CTempDirectory lockDirectory;
    CFormWindow firstWindow(loop);
    CTamrinApp first({.loop = loop, .backend = backend, .window = firstWindow, .form = firstWindow,
                      .lockDirectory = lockDirectory.Path()});
    QVERIFY(first.InitInstance());

    CSimLoop secondLoop;
    CFormWindow secondWindow(secondLoop);
    CTamrinApp second({.loop = secondLoop, .backend = backend, .window = secondWindow, .form = secondWindow,
                       .lockDirectory = lockDirectory.Path()});
    QVERIFY(!second.InitInstance());
    QVERIFY(!secondWindow.isVisible());
    // The title is still empty, so the second start gave up before it set up its window.
    QVERIFY(secondWindow.windowTitle().isEmpty());
}

// Supplies main with an application object for the widgets. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CFormWindowTest)
#include "form_window_test.moc"
