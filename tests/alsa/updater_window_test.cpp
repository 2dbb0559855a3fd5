// The updater's window, as zvk-updater puts it together, over the real ALSA
// sequencer against zvk-emulator: found, versions shown, updated.

#include "alsa_machine.h"
#include "child_process.h"
#include "module_memory.h"

#include "app/main_frame.h"
#include "app/port_setup.h"
#include "app/tamrin_app.h"
#include "platform/qt/qt_loop.h"
#include "frontends/qt/form_window.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>

namespace {

// Where the screenshot goes: the build tree, for people and for the README's image.
QString ScreenshotPath(const char* szName)
{
    const QString strDir = QStringLiteral(ZVK_SCREENSHOT_DIR);
    QDir().mkpath(strDir);
    return strDir + QLatin1Char('/') + QLatin1String(szName);
}

}  // namespace

class CUpdaterWindowAlsaTest final : public QObject {
    Q_OBJECT

private slots:
    void TheWindowFindsTheEmulatorOnTheSequencerAndUpdatesIt();
};

void CUpdaterWindowAlsaTest::TheWindowFindsTheEmulatorOnTheSequencerAndUpdatesIt()
{
    if (!HasAlsaSequencer())
        QSKIP("no ALSA sequencer (tests/vm/run_alsa_tests.sh runs this in a virtual machine)");
    std::string strDir = (std::filesystem::temp_directory_path() / "zvk-window-XXXXXX").string();
    QVERIFY(mkdtemp(strDir.data()) != nullptr);
    const std::filesystem::path memoryFile = std::filesystem::path(strDir) / "module.bin";
    CChildProcess emulator(ZVK_EMULATOR, {"--seq", "--memory-file", memoryFile.string()});
    QVERIFY(emulator.WaitForOutput("ready", std::chrono::seconds(10)));

    CQtLoop loop;
    const auto pPorts = CPortSetup::System(loop);
    CFormWindow window(loop);
    CTamrinApp app({.loop = loop, .backend = pPorts->Backend(), .window = window, .form = window,
                    .lockDirectory = strDir});
    QVERIFY(app.InitInstance());
    window.SetCloseRequestHandler([&app] { return app.Frame().OnSysCommand(CMainFrame::kScClose); });

    // Every other pair is given up after a second without an answer; Update
    // is offered once the module named itself, the versions follow its check.
    QTRY_COMPARE_WITH_TIMEOUT(window.Line(0).text(), QStringLiteral("Ver 1.20 --> 1.30"), 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(window.UpdateButton().isEnabled(), 10'000);
    QVERIFY(window.grab().save(ScreenshotPath("zvk-updater-alsa.png")));

    QTest::mouseClick(const_cast<QPushButton*>(&window.UpdateButton()), Qt::LeftButton);
    // Closing is refused while the update runs.
    QTRY_VERIFY_WITH_TIMEOUT(!window.CloseButton().isEnabled(), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(window.CloseButton().isEnabled(), 300'000);
    QCOMPARE(window.Line(1).text(), QStringLiteral("Completed."));

    emulator.Signal(SIGTERM);
    QCOMPARE(emulator.Wait(std::chrono::seconds(10)), std::optional<int>(0));
    QCOMPARE(DescribeDifference(ReadMemoryFile(memoryFile), UpdatedMemory()), std::string("equal"));
    std::filesystem::remove_all(strDir);
}

QTEST_MAIN(CUpdaterWindowAlsaTest)
#include "updater_window_test.moc"
