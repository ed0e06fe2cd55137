// SPDX-License-Identifier: MIT
#include "helper/AppDelegate.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/BusName.h"
#include "shell/AppDelegate.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <future>

namespace {

// The suffixed names busName + "2" and busName + "3" are separate bus names. The "2" form is never
// claimed, so nobodyToHandOverTo can expect it to have no owner.
const QString busName = QStringLiteral("com.vestrel.LarkwayApplicationTest");

// Appends each callback's name to calls in the order the callbacks arrive, so tests compare exact
// sequences. allowTermination and canOpenUntitled set the answers to the two questions.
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
        // Where a Wayland compositor's activation token is read when the new window is activated.
        activationTokens << qgetenv("XDG_ACTIVATION_TOKEN");
        return true;
    }

    QStringList calls;
    // One entry per openUntitledFile call; it is an empty array when the variable was unset at
    // that moment.
    QByteArrayList activationTokens;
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
        // Requires that no Application exists when the test starts.
        QCOMPARE(Application::shared(), nullptr);
        RecordingDelegate delegate;
        {
            Application first(&delegate);
            // A second Application with the same delegate does not replace the first as shared;
            // once both leave scope, shared is null again.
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
        // The delegate is not called synchronously; QTRY_COMPARE spins the event loop until
        // didFinishLaunching arrives.
        application.finishLaunchingWhenEventLoopRuns();
        QVERIFY(delegate.calls.isEmpty());
        QTRY_COMPARE(delegate.calls, QStringList { "didFinishLaunching" });
    }

    void terminateRunsTheQuitPathOnce()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        QSignalSpy terminated(&application, &Application::terminated);

        // A refusing delegate stops the quit path after the question: no willTerminate, no signal,
        // and the application is not marked as terminating.
        delegate.allowTermination = false;
        application.terminate();
        QCOMPARE(delegate.calls, QStringList { "shouldTerminate" });
        QVERIFY(!application.isTerminating());
        QCOMPARE(terminated.count(), 0);

        delegate.calls.clear();
        delegate.allowTermination = true;
        application.terminate();
        // The second call finds the application already terminating, so the delegate is asked once
        // and terminated is emitted once.
        application.terminate();
        QCOMPARE(delegate.calls, (QStringList { "shouldTerminate", "willTerminate" }));
        QCOMPARE(terminated.count(), 1);
        QVERIFY(application.isTerminating());

        // A quitting program does not finish launching or reopen any more.
        delegate.calls.clear();
        application.finishLaunchingWhenEventLoopRuns();
        application.reopen();
        // Waiting lets any queued launch callback run, so an empty list shows it was dropped
        // rather than merely delayed.
        QTest::qWait(10);
        QVERIFY(delegate.calls.isEmpty());
    }

    void terminationSignalsTakeTheQuitPath()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        QSignalSpy terminated(&application, &Application::terminated);
        // The handler must be installed before raising; otherwise SIGTERM's default action would
        // end the test process.
        application.terminateOnSignals();
        ::raise(SIGTERM);
        // The signal reaches the quit path through the event loop, so the test waits for it.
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
        // The application must be active first, so that the move to inactive is a real change.
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);

        // Another program takes the focus; the offscreen platform never reports that by itself.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        // A repeated inactive state produces no second willResignActive.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(delegate.calls, QStringList { "willResignActive" });

        delegate.calls.clear();
        // Of active, hidden, suspended and inactive in that order, only the move to hidden reaches
        // the delegate.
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
        // With no window, reopen asks shouldOpenUntitledFile and calls openUntitledFile only when
        // the answer is true.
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
        // A minimized window still counts as showing: reopen restores it instead of asking the
        // delegate. The state changes asynchronously, hence QTRY_VERIFY.
        window.showMinimized();
        application.reopen();
        QVERIFY(delegate.calls.isEmpty());
        QTRY_VERIFY(!(window.windowHandle()->windowStates() & Qt::WindowMinimized));
    }

    void secondLaunchHandsOverToTheFirst()
    {
        RecordingDelegate delegate;
        Application running(&delegate);
        // claimInstance returns true when this process gets the name; hasOwner confirms the claim
        // on the bus.
        QVERIFY(running.claimInstance(busName));
        QVERIFY(BusName::hasOwner(busName));

        // Another connection stands for a second launch of the program.
        QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-launch"));
        QVERIFY(other.isConnected());
        {
            Application second(&delegate);
            // The name is already owned, so the second claim fails. This Application is destroyed
            // before the handover starts.
            QVERIFY(!second.claimInstance(busName, other));
        }
        // The second launch blocks on its call, so it runs on a thread of its own here; the call
        // returns before the running instance reopens.
        auto handedOver
            = std::async(std::launch::async, [&] { return Application::askRunningInstanceToReopen(busName, other); });
        // Polling with a zero timeout inside QTRY keeps this thread's event loop running, and that
        // loop has to answer the call. A blocking get() here would stop it.
        QTRY_VERIFY(handedOver.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QVERIFY(handedOver.get());
        // Reopening happens after the reply, so it is waited for separately.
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
        // Runs the call on another thread and processes events here every 5 ms until it is
        // answered, because the running instance answers from this thread's loop.
        const auto ask = [&] {
            auto answered = std::async(std::launch::async,
                                       [&] { return Application::askRunningInstanceToTerminate(busName + "3", other); });
            while (answered.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
                QCoreApplication::processEvents();
            return answered.get();
        };
        // Before setTerminatesOnRequest(true), the request is answered with false and nothing
        // terminates, even after 20 ms.
        QVERIFY(!ask());
        QTest::qWait(20);
        QCOMPARE(terminated.count(), 0);

        running.setTerminatesOnRequest(true);
        // Once opted in, the request takes the same path as terminate(): the delegate is asked,
        // then told.
        QVERIFY(ask());
        QTRY_COMPARE(terminated.count(), 1);
        QCOMPARE(delegate.calls, (QStringList { "shouldTerminate", "willTerminate" }));
        QDBusConnection::disconnectFromBus(QStringLiteral("quit-request"));
    }

    // A second launch hands the activation token it was started with to the running program, which
    // holds it in its environment while it brings a window forward and takes it out after. What comes
    // over the bus is checked first: a text that is no token is dropped, and the program still comes
    // forward. The second launches are real processes: both programs, and a bare call on the bus.
    void secondLaunchHandsOverItsActivationToken_data()
    {
        QTest::addColumn<QString>("secondLaunch");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("used");
        // A token within the allowed length and characters; the rows that use it expect it back
        // unchanged.
        const QByteArray token = "gnome-shell/Larkway/2871-7-host_TIME1043715";
        // One byte over the maximum, so it must be dropped.
        const QByteArray tooLong(Application::maximumActivationTokenLength + 1, 'a');
        QTest::newRow("larkway") << "larkway" << token << token;
        QTest::newRow("larkway-helper") << "larkway-helper" << token << token;
        // The used column is what the delegate should find in the environment; an empty value
        // means the text was dropped or was never sent, yet reopen still happens.
        QTest::newRow("larkway without one") << "larkway" << QByteArray() << QByteArray();
        QTest::newRow("larkway, too long") << "larkway" << tooLong << QByteArray();
        QTest::newRow("on the bus") << "gdbus" << token << token;
        QTest::newRow("on the bus, too long") << "gdbus" << tooLong << QByteArray();
        // A line break, a space or non-ASCII bytes make the text no token, so each of these rows
        // expects nothing to be used.
        QTest::newRow("on the bus, a line break") << "gdbus" << QByteArray("abc\nXDG_X=1") << QByteArray();
        QTest::newRow("on the bus, a space") << "gdbus" << QByteArray("a b") << QByteArray();
        QTest::newRow("on the bus, not ASCII") << "gdbus" << QByteArray("caf\u00e9") << QByteArray();
    }
    void secondLaunchHandsOverItsActivationToken()
    {
        QFETCH(QString, secondLaunch);
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, used);
        const QString name
            = secondLaunch == QLatin1String("larkway-helper") ? helper::AppDelegate::busName : AppDelegate::busName;
        RecordingDelegate delegate;
        Application running(&delegate);
        QVERIFY(running.claimInstance(name));
        // Clearing the variable here means the recorded token can only come from the handover, and
        // the final check can see that it was removed again.
        qunsetenv("XDG_ACTIVATION_TOKEN");

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed from the child's environment, so the rows without a token launch with none at
        // all.
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (secondLaunch == QLatin1String("gdbus")) {
            // GVariant text: the escapes are the bus string's own characters.
            second.setProgram(QStringLiteral("gdbus"));
            // gdbus sends the quoted text as the string argument of Reopen on the instance's
            // object path and interface.
            second.setArguments({ QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), name,
                QStringLiteral("--object-path"), Application::objectPath, QStringLiteral("--method"),
                Application::interfaceName + QStringLiteral(".Reopen"),
                QLatin1Char('"') + QString::fromLatin1(token) + QLatin1Char('"') });
        } else {
            second.setProgram(QStringLiteral(LARKWAY_BINARY_DIR "/bin/") + secondLaunch);
            // An empty token leaves the variable out entirely rather than setting it to an empty
            // value.
            if (!token.isEmpty())
                environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(token));
        }
        second.setProcessEnvironment(environment);
        second.start();
        QVERIFY(second.waitForStarted());
        // The second launch blocks on its call until this program's loop answers it.
        QDeadlineTimer patience(60000);
        // Waits at most 60 s in 5 ms slices and processes events in between, so this program's
        // loop can answer the child's blocking call.
        while (!second.waitForFinished(5) && !patience.hasExpired())
            QCoreApplication::processEvents();
        // A child still running at the deadline is killed and reaped before failing, so it does
        // not outlive the test.
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished();
            QFAIL("the second launch did not end");
        }
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(delegate.calls, (QStringList { "shouldOpenUntitledFile", "openUntitledFile" }));
        // Exactly one openUntitledFile ran, and the variable held used at that moment.
        QCOMPARE(delegate.activationTokens, QByteArrayList { used });
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    }

    void nobodyToHandOverTo()
    {
        QVERIFY(!BusName::hasOwner(busName + "2"));
        // With no owner for the name, the request returns false; it uses the default connection.
        QVERIFY(!Application::askRunningInstanceToReopen(busName + "2"));
    }
};

QTEST_MAIN(tst_Application)
#include "tst_Application.moc"
