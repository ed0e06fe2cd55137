// SPDX-License-Identifier: MIT
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/WindowIdentifiers.h"
#include "shell/AppDelegate.h"
#include "shell/ModalWindowController.h"
#include "shell/PasswordViewController.h"
#include "store/NoteManager.h"
#include "viewer/WindowController.h"

#include <QtTest>
#include <QtWidgets>

namespace {

const QString Generic = QStringLiteral("com.vestrel.LarkwayEncryptionPassword");
const QString Password = QStringLiteral("secret1");

void clearKeychain()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), { QStringLiteral("clear"), QStringLiteral("generic"), Generic });
    tool.waitForFinished();
}

// One run of the program as its entry runs it: early unlock, restoration of the last run's windows,
// launching; quit() takes the ordinary quit path.
struct Run
{
    Run()
        : application(&delegate)
    {
        delegate.awakeFromNib();
        restorationErrors = WindowRestoration::shared().restoreWindows();
        delegate.applicationDidFinishLaunching();
    }
    void quit() { application.terminate(); }

    NoteManager store;
    AppDelegate delegate { &store };
    Application application;
    QList<ErrorInfo> restorationErrors;
};

QStringList identifiers(const QList<WindowController *> &controllers)
{
    QStringList list;
    for (const WindowController *controller : controllers)
        list << controller->objectName();
    list.sort();
    return list;
}

// The password dialog at launch: the password is typed and OK pressed.
void answerPasswordDialog(ModalDialog::Script &script)
{
    script.answer([](QDialog &dialog) {
        auto *window = qobject_cast<ModalWindowController *>(&dialog);
        auto *sheet = window ? qobject_cast<PasswordViewController *>(window->contentViewController()) : nullptr;
        if (!sheet)
            return -1;
        QTest::keyClicks(sheet->passwordTextField(), Password);
        sheet->defaultButton()->click();
        return dialog.result();
    });
}

}

class tst_WindowRestoration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        UserDefaults::setProgramName(QStringLiteral("larkway"));
        AppDelegate::initialize();
    }

    void init()
    {
        m_data.reset(new QTemporaryDir);
        QVERIFY(m_data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path() + "/data"));
        WindowRestoration::shared().setStateFilePath(m_data->path() + "/state/Windows.cbor");
        clearKeychain();
        NoteManager store;
        QVERIFY(store.createDatabase(Password));
    }

    // Launch opens one viewer window when none came back, and a new window gets an identifier of its
    // own; closing one drops exactly that one from the registry and its observer from the centre.
    void windowsAreMadeAndDropped()
    {
        Run run;
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        WindowController *first = run.delegate.windowControllers().first();
        QVERIFY(first->isVisible());
        QVERIFY(first->objectName().startsWith(UIIdentifierPrefixes::ViewerWindow));
        QCOMPARE(first->objectName().size(), 13 + 36);

        run.delegate.newViewerWindowAction(nullptr);
        QCOMPARE(run.delegate.windowControllers().size(), 2);
        WindowController *second = run.delegate.windowControllers().last();
        QVERIFY(second->isVisible());
        QVERIFY(second->objectName() != first->objectName());
        QTRY_COMPARE(run.delegate.frontmostWindowController(), second);

        QPointer<WindowController> closed(first);
        QVERIFY(first->close());
        QCOMPARE(run.delegate.windowControllers(), QList<WindowController *> { second });
        QTRY_VERIFY(!closed);
        QVERIFY(second->isVisible());
        QVERIFY(second->close());
        QVERIFY(run.delegate.windowControllers().isEmpty());
    }

    // Two viewer windows survive a quit and the next launch, with their identifiers and frames, and
    // no further window opens.
    void viewerWindowsComeBack()
    {
        QStringList kept;
        QList<QRect> frames;
        {
            Run run;
            run.delegate.newViewerWindowAction(nullptr);
            QCOMPARE(run.delegate.windowControllers().size(), 2);
            run.delegate.windowControllers().at(0)->setGeometry(40, 60, 900, 600);
            run.delegate.windowControllers().at(1)->setGeometry(120, 140, 820, 540);
            for (WindowController *controller : run.delegate.windowControllers())
                frames << controller->geometry();
            kept = identifiers(run.delegate.windowControllers());
            run.quit();
        }

        Run next;
        QVERIFY(next.restorationErrors.isEmpty());
        QCOMPARE(identifiers(next.delegate.windowControllers()), kept);
        for (WindowController *controller : next.delegate.windowControllers()) {
            QVERIFY(controller->isVisible());
            QVERIFY(frames.contains(controller->geometry()));
        }
    }

    // A window closed before the quit stays closed.
    void closedWindowsStayClosed()
    {
        QString kept;
        {
            Run run;
            run.delegate.newViewerWindowAction(nullptr);
            kept = run.delegate.windowControllers().at(1)->objectName();
            QVERIFY(run.delegate.windowControllers().at(0)->close());
            run.quit();
        }
        Run next;
        QCOMPARE(identifiers(next.delegate.windowControllers()), QStringList { kept });
    }

    // With the library still locked every window of the last run fails with "LarkwayDomain" 100;
    // the password is asked for and one new viewer window opens.
    void lockedLibraryRestoresNothing()
    {
        QStringList kept;
        {
            Run run;
            run.delegate.newViewerWindowAction(nullptr);
            kept = identifiers(run.delegate.windowControllers());
            run.quit();
        }
        clearKeychain();
        ModalDialog::Script dialogs;
        answerPasswordDialog(dialogs);
        Run next;
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QVERIFY(!next.delegate.connectedToExistingDatabaseDuringPreRunLoopStage());
        QCOMPARE(next.restorationErrors.size(), 2);
        for (const ErrorInfo &error : next.restorationErrors) {
            QCOMPARE(error.domain, QStringLiteral("LarkwayDomain"));
            QCOMPARE(error.code, 100);
        }
        QCOMPARE(next.delegate.windowControllers().size(), 1);
        QVERIFY(!kept.contains(next.delegate.windowControllers().first()->objectName()));
    }

    void identifiersThatFail_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("new entry window") << newNoteWindowIdentifier();
        QTest::newRow("other prefix") << QStringLiteral("InspectorWindow:1");
        QTest::newRow("prefix in other case") << QStringLiteral("viewerwindow:") + QUuid::createUuid().toString();
        QTest::newRow("empty") << QString();
    }

    // Identifiers of no restorable kind fail with code 100 even with the library open.
    void identifiersThatFail()
    {
        QFETCH(QString, identifier);
        Run run;
        QVERIFY(run.delegate.connectedToExistingDatabaseDuringPreRunLoopStage());
        std::optional<ErrorInfo> failure;
        bool called = false;
        AppDelegate::restoreWindowWithIdentifier(
            identifier, KeyedArchive(), [&](QWidget *window, const std::optional<ErrorInfo> &error) {
                called = true;
                QVERIFY(!window);
                failure = error;
            });
        QVERIFY(called);
        QVERIFY(failure);
        QCOMPARE(failure->domain, QStringLiteral("LarkwayDomain"));
        QCOMPARE(failure->code, 100);
    }

    // A viewer identifier asked for twice yields the same window.
    void viewerRestoredTwiceIsOneWindow()
    {
        Run run;
        const QString identifier = newViewerWindowIdentifier();
        QList<QWidget *> windows;
        for (int i = 0; i < 2; ++i) {
            AppDelegate::restoreWindowWithIdentifier(
                identifier, KeyedArchive(), [&](QWidget *window, const std::optional<ErrorInfo> &error) {
                    QVERIFY(!error);
                    windows << window;
                });
        }
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows[0]);
        QCOMPARE(windows[0], windows[1]);
        QCOMPARE(windows[0]->objectName(), identifier);
        QCOMPARE(run.delegate.windowControllers().size(), 2);
    }

    // Without a viewer window, or with the library open and nothing selected, a new entry goes to
    // Unfiled.
    void newEntriesGoToUnfiledByDefault()
    {
        Run run;
        QCOMPARE(run.delegate.figureDefaultFolderIdentifierForNewNote(), run.store.unfiledFolderIdentifier());
        QVERIFY(run.delegate.windowControllers().first()->close());
        QCOMPARE(run.delegate.figureDefaultFolderIdentifierForNewNote(), run.store.unfiledFolderIdentifier());
    }

    // Reopening with no window opens one viewer window while the library is open.
    void reopenOpensAViewerWindow()
    {
        Run run;
        QVERIFY(run.delegate.windowControllers().first()->close());
        QVERIFY(run.delegate.windowControllers().isEmpty());
        run.application.reopen();
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        QVERIFY(run.delegate.windowControllers().first()->isVisible());
    }

private:
    std::unique_ptr<QTemporaryDir> m_data;
};

QTEST_MAIN(tst_WindowRestoration)
#include "tst_WindowRestoration.moc"
