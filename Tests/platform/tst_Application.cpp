// SPDX-License-Identifier: MIT
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/BusName.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <future>

namespace {

const QString busName = QStringLiteral("com.vestrel.LarkwayApplicationTest");

class RecordingDelegate : public ApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override { calls << "didFinishLaunching"; }
    bool applicationShouldTerminate() override
    {
        calls << "shouldTerminate";
        return allowTermination;
    }
    void applicationWillTerminate() override { calls << "willTerminate"; }
    void applicationWillResignActive() override { calls << "willResignActive"; }
    void applicationWillHide() override { calls << "willHide"; }
    bool applicationShouldOpenUntitledFile() override
    {
        calls << "shouldOpenUntitledFile";
        return canOpenUntitled;
    }
    bool applicationOpenUntitledFile() override
    {
        calls << "openUntitledFile";
        return true;
    }

    QStringList calls;
    bool allowTermination = true;
    bool canOpenUntitled = true;
};

}

class tst_Application : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sharedIsTheFirstMade()
    {
        QCOMPARE(Application::shared(), nullptr);
        RecordingDelegate delegate;
        {
            Application first(&delegate);
            Application second(&delegate);
            QCOMPARE(Application::shared(), &first);
            QCOMPARE(first.delegate(), &delegate);
        }
        QCOMPARE(Application::shared(), nullptr);
    }

    void launchingFinishesInTheEventLoop()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        application.finishLaunchingWhenEventLoopRuns();
        QVERIFY(delegate.calls.isEmpty());
        QTRY_COMPARE(delegate.calls, QStringList { "didFinishLaunching" });
    }

    void terminateRunsTheQuitPathOnce()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        QSignalSpy terminated(&application, &Application::terminated);

        delegate.allowTermination = false;
        application.terminate();
        QCOMPARE(delegate.calls, QStringList { "shouldTerminate" });
        QVERIFY(!application.isTerminating());
        QCOMPARE(terminated.count(), 0);

        delegate.calls.clear();
        delegate.allowTermination = true;
        application.terminate();
        application.terminate();
        QCOMPARE(delegate.calls, (QStringList { "shouldTerminate", "willTerminate" }));
        QCOMPARE(terminated.count(), 1);
        QVERIFY(application.isTerminating());

        // A quitting program does not finish launching or reopen any more.
        delegate.calls.clear();
        application.finishLaunchingWhenEventLoopRuns();
        application.reopen();
        QTest::qWait(10);
        QVERIFY(delegate.calls.isEmpty());
    }

    void terminationSignalsTakeTheQuitPath()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        QSignalSpy terminated(&application, &Application::terminated);
        application.terminateOnSignals();
        ::raise(SIGTERM);
        QTRY_COMPARE(terminated.count(), 1);
        QCOMPARE(delegate.calls, (QStringList { "shouldTerminate", "willTerminate" }));
    }

    void leavingAndHidingReachTheDelegate()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);

        // Another program takes the focus; the offscreen platform never reports that by itself.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(delegate.calls, QStringList { "willResignActive" });

        delegate.calls.clear();
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationSuspended);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(delegate.calls, QStringList { "willHide" });
    }

    void reopenWithNoWindowAsksTheDelegate()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        application.reopen();
        QCOMPARE(delegate.calls, (QStringList { "shouldOpenUntitledFile", "openUntitledFile" }));

        delegate.calls.clear();
        delegate.canOpenUntitled = false;
        application.reopen();
        QCOMPARE(delegate.calls, QStringList { "shouldOpenUntitledFile" });

        // With a window showing, the window comes forward and nothing new opens.
        delegate.calls.clear();
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        application.reopen();
        QVERIFY(delegate.calls.isEmpty());
        QTRY_VERIFY(!(window.windowHandle()->windowStates() & Qt::WindowMinimized));
    }

    void secondLaunchHandsOverToTheFirst()
    {
        RecordingDelegate delegate;
        Application running(&delegate);
        QVERIFY(running.claimInstance(busName));
        QVERIFY(BusName::hasOwner(busName));

        // Another connection stands for a second launch of the program.
        QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-launch"));
        QVERIFY(other.isConnected());
        {
            Application second(&delegate);
            QVERIFY(!second.claimInstance(busName, other));
        }
        // The second launch blocks on its call, so it runs on a thread of its own here; the call
        // returns before the running instance reopens.
        auto handedOver
            = std::async(std::launch::async, [&] { return Application::askRunningInstanceToReopen(busName, other); });
        QTRY_VERIFY(handedOver.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QVERIFY(handedOver.get());
        QTRY_COMPARE(delegate.calls, (QStringList { "shouldOpenUntitledFile", "openUntitledFile" }));
        QDBusConnection::disconnectFromBus(QStringLiteral("second-launch"));
    }

    // Only a program that says so quits when another process asks it over the bus.
    void quitRequestsOnTheBus()
    {
        RecordingDelegate delegate;
        Application running(&delegate);
        QVERIFY(running.claimInstance(busName + "3"));
        QSignalSpy terminated(&running, &Application::terminated);
        QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("quit-request"));
        QVERIFY(other.isConnected());
        const auto ask = [&] {
            auto answered = std::async(std::launch::async,
                                       [&] { return Application::askRunningInstanceToTerminate(busName + "3", other); });
            while (answered.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
                QCoreApplication::processEvents();
            return answered.get();
        };
        QVERIFY(!ask());
        QTest::qWait(20);
        QCOMPARE(terminated.count(), 0);

        running.setTerminatesOnRequest(true);
        QVERIFY(ask());
        QTRY_COMPARE(terminated.count(), 1);
        QCOMPARE(delegate.calls, (QStringList { "shouldTerminate", "willTerminate" }));
        QDBusConnection::disconnectFromBus(QStringLiteral("quit-request"));
    }

    void nobodyToHandOverTo()
    {
        QVERIFY(!BusName::hasOwner(busName + "2"));
        QVERIFY(!Application::askRunningInstanceToReopen(busName + "2"));
    }
};

QTEST_MAIN(tst_Application)
#include "tst_Application.moc"
