// SPDX-License-Identifier: MIT
#include "helper/AppDelegate.h"
#include "helper/EventMonitor.h"
#include "helper/SolidColorButton.h"
#include "helper/StatusPopover.h"
#include "platform/Application.h"
#include "platform/BusName.h"
#include "store/Folder.h"
#include "store/LibraryBundle.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "support/HelperServices.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

// The helper program around its form: the status item's toggle, the popover's placement and
// closing, the window it shows without a tray, and one helper per user that quits when asked.
class tst_HelperApplication : public QObject
{
    Q_OBJECT
    std::unique_ptr<HelperServices> m_services;

    std::unique_ptr<helper::AppDelegate> launch(bool trayAvailable)
    {
        auto delegate = std::make_unique<helper::AppDelegate>(
            m_services->services(), [trayAvailable] { return trayAvailable; });
        delegate->applicationDidFinishLaunching();
        return delegate;
    }
    static QString helperProgram() { return QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway-helper"); }

private Q_SLOTS:
    void init() { m_services = std::make_unique<HelperServices>(); }
    void cleanup() { m_services.reset(); }

    void statusItemTogglesThePopover()
    {
        auto delegate = launch(true);
        QVERIFY(delegate->statusMenuItem());
        QVERIFY(!delegate->statusPopover()->isShown());
        QVERIFY(!delegate->statusViewController()->isViewLoaded()); // the form loads at its first showing

        Q_EMIT delegate->statusMenuItem()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(delegate->statusPopover()->isShown());
        QVERIFY(!delegate->statusPopover()->isDetached());
        QVERIFY(delegate->eventMonitor()->isStarted());
        QVERIFY(delegate->statusViewController()->isViewLoaded());
        QVERIFY(delegate->statusPopover()->windowFlags() & Qt::FramelessWindowHint);

        Q_EMIT delegate->statusMenuItem()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!delegate->statusPopover()->isShown());
        QVERIFY(!delegate->eventMonitor()->isStarted());

        // Turning to another program closes an open popover; while closed nothing happens.
        delegate->closePopoverOnOutsideClick();
        QVERIFY(!delegate->statusPopover()->isShown());
        delegate->togglePopover();
        delegate->closePopoverOnOutsideClick();
        QVERIFY(!delegate->statusPopover()->isShown());
        QVERIFY(!delegate->eventMonitor()->isStarted());
    }

    void popoverClosesWhenAnotherWindowTakesTheFocus()
    {
        auto delegate = launch(true);
        delegate->togglePopover();
        QVERIFY(QTest::qWaitForWindowActive(delegate->statusPopover()));
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!delegate->statusPopover()->isShown());
        // The monitor is still registered; the next opening keeps its one registration.
        delegate->togglePopover();
        QVERIFY(delegate->statusPopover()->isShown());
        QVERIFY(delegate->eventMonitor()->isStarted());
    }

    void eventMonitorCallsItsHandlerWhenTheProgramLosesTheFocus()
    {
        int calls = 0;
        EventMonitor monitor([&] { ++calls; });
        auto *application = qApp;
        monitor.start();
        monitor.start();
        QVERIFY(monitor.isStarted());
        // What the desktop reports when the user turns to another program, and back.
        Q_EMIT application->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT application->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(calls, 1);
        monitor.stop();
        QVERIFY(!monitor.isStarted());
        Q_EMIT application->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(calls, 1);
    }

    void popoverHangsFromItsAnchor_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("tray at the top") << QRect(1000, 0, 24, 24) << QPoint(832, 28);
        QTest::newRow("tray at the bottom") << QRect(1000, 776, 24, 24) << QPoint(832, 772 - 300);
        QTest::newRow("kept on the screen") << QRect(1270, 0, 10, 24) << QPoint(1280 - 360, 28);
        QTest::newRow("cursor at the left") << QRect(3, 400, 1, 1) << QPoint(0, 405);
    }
    void popoverHangsFromItsAnchor()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, topLeft);
        QCOMPARE(StatusPopover::placement(anchor, QSize(360, 300), QRect(0, 0, 1280, 800)), topLeft);
    }

    void withoutTrayTheFormIsAWindow()
    {
        auto delegate = launch(false);
        QVERIFY(!delegate->statusMenuItem());
        StatusPopover *window = delegate->statusPopover();
        QVERIFY(window->isShown());
        QVERIFY(window->isDetached());
        QVERIFY(!(window->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(delegate->statusViewController()->isViewLoaded());
        QVERIFY(delegate->statusViewController()->message().contains(QStringLiteral("No system tray")));

        // It stays when the focus goes elsewhere, and a second launch brings it back once closed.
        QWidget other;
        other.show();
        other.activateWindow();
        QTest::qWait(50);
        QVERIFY(window->isShown());
        window->close();
        QVERIFY(delegate->applicationShouldOpenUntitledFile());
        QVERIFY(delegate->applicationOpenUntitledFile());
        QVERIFY(window->isShown());
    }

    // After Save the form closes, whether Larkway runs (holds its name on the bus) or not, and the tray
    // says that the entry is kept and when Larkway takes it in. Without a tray the form is the
    // helper's only window: it stays, saying the same.
    void savingClosesTheFormAndSaysTheEntryIsKept_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("larkwayRuns");
        QTest::addColumn<QString>("message");
        const QString closed = QStringLiteral("Saved. Larkway adds the entry to your journal the next time it opens.");
        const QString running = QStringLiteral("Saved. Larkway is adding the entry to your journal.");
        QTest::newRow("Larkway closed") << true << false << closed;
        QTest::newRow("Larkway running") << true << true << running;
        QTest::newRow("no tray, Larkway closed") << false << false << closed;
        QTest::newRow("no tray, Larkway running") << false << true << running;
    }
    void savingClosesTheFormAndSaysTheEntryIsKept()
    {
        QFETCH(bool, tray);
        QFETCH(bool, larkwayRuns);
        QFETCH(QString, message);
        const QString password = QStringLiteral("helper password");
        if (!NoteManager::shared().keychainPassword())
            QVERIFY(NoteManager::shared().addKeychainPassword(password));
        QVERIFY(QDir().mkpath(*LibraryBundle::path()));
        {
            RealmShare share(*NoteManager::shared().keychainPassword());
            QVERIFY(share.openShare());
            QVERIFY(share.writeSharedFolders(
                { Folder::initWithIdentifier("Folder-Unfiled", "Unfiled", std::nullopt, FolderType::Unfiled) }));
        }
        std::optional<BusName> larkway;
        if (larkwayRuns) {
            larkway.emplace(QString(RealmShareNotifications::larkwayBusName));
            QVERIFY(larkway->isOwned());
        }

        const auto kept = [] {
            RealmShare share(*NoteManager::shared().keychainPassword());
            return share.openShare() ? share.readSharedNotes().size() : -1;
        };
        const qsizetype before = kept();
        QVERIFY(before >= 0);

        auto delegate = launch(tray);
        if (tray)
            delegate->togglePopover();
        StatusPopover *popover = delegate->statusPopover();
        StatusViewController *form = delegate->statusViewController();
        QVERIFY(popover->isShown());
        QVERIFY(form->isUsable());
        QTest::keyClicks(form->textView(), QStringLiteral("Kept"));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QCOMPARE(form->textView()->toPlainText(), QString());
        QCOMPARE(delegate->savedMessage(), message);
        QCOMPARE(popover->isShown(), !tray);
        QCOMPARE(form->message(), tray ? QString() : message);
        if (tray)
            QVERIFY(!delegate->eventMonitor()->isStarted());
        QCOMPARE(kept(), before + 1);
    }

    // Two real helper processes: the second one hands over to the first and ends; the first quits
    // when asked over the bus.
    void oneHelperPerUserThatQuitsWhenAsked()
    {
        QVERIFY(QFileInfo(helperProgram()).isExecutable());
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(helperProgram());
        QVERIFY(first.waitForStarted());
        QVERIFY(BusName::waitForOwner(helper::AppDelegate::busName, 10000));

        QProcess second;
        second.start(helperProgram());
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        QVERIFY(Application::askRunningInstanceToTerminate(helper::AppDelegate::busName));
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!BusName::hasOwner(helper::AppDelegate::busName));
        // Nobody holds the name any more: asking again is answered by no one.
        QVERIFY(!Application::askRunningInstanceToTerminate(helper::AppDelegate::busName));
    }
};

QTEST_MAIN(tst_HelperApplication)
#include "tst_HelperApplication.moc"
