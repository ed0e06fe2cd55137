// SPDX-License-Identifier: MIT
#include "library/widgets/VLSoftwareUpdateDeluxe.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "shell/AppDelegate.h"
#include "viewer/WindowController.h"

#include "support/SoftwareUpdateFixture.h"
#include "support/ViewerWindowSupport.h"

#include <QDialog>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <limits>

using TestSupport::SoftwareUpdateFixture;

namespace {

// The tests compare the fixture's event lists against these exact strings, so any change to the
// alert wording breaks those comparisons.
const QString Question = QStringLiteral("alert: Do you want to check for an updated version?");
const QString UpToDate = QStringLiteral("alert: This copy of Larkway is up to date.");
// The test's frozen "now", in seconds since 1 January 2001.
const QDateTime Now(QDate(2026, 12, 15), QTime(9, 0), QTimeZone::utc());
// Subtracts the 2001 reference offset in milliseconds from the Unix-epoch count and divides by
// 1000, giving the value that the exact lastChecked() comparisons expect.
const double NowSeconds = double(Now.toMSecsSinceEpoch() - 978307200000LL) / 1000.0;

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

double lastChecked()
{
    // Reads the stored last-check time as a double, in the same 2001-based seconds as NowSeconds.
    return defaults().doubleValue(UserDefaultsKeys::VLLastCheckedForUpdates);
}

// The list says that the running version is the newest.
void serveUpToDateList(SoftwareUpdateFixture &fixture)
{
    const QVariantMap newest { { QStringLiteral("CurrentVersion"), QStringLiteral("1.0") } };
    fixture.serveList(QStringLiteral("versionsdeluxe.plist"),
        { { QStringLiteral("Larkway"), QVariantMap { { QStringLiteral("1"), newest } } } });
}

VLSoftwareUpdateDeluxe &checker()
{
    // Every test uses this one shared checker, so the fixture waits on the same instance that the
    // launch and menu paths go through.
    return *VLSoftwareUpdateDeluxe::sharedInstance();
}

}

class tst_UpdateCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Setting the program name before setupDefaults gives the test its own defaults store, and
        // the registered values, such as the 7-day frequency, go into it.
        UserDefaults::setProgramName(QStringLiteral("larkway-update-check-test"));
        AppDelegate::setupDefaults();
    }

    void init()
    {
        // Removing these keys before each test lets the registered defaults apply again, so a row
        // that leaves frequency unset sees 7.
        for (const QString &key : { UserDefaultsKeys::VLUpdateAskedForPermission, UserDefaultsKeys::VLUpdateFrequency,
                 UserDefaultsKeys::VLLastCheckedForUpdates })
            defaults().remove(key);
        // Freezing the clock at Now makes each time read equal NowSeconds until the clock is
        // advanced, which the exact time comparisons need.
        Clock::shared().freeze(Now);
    }

    // Unfreezing keeps a frozen or advanced clock from carrying over into the next test.
    void cleanup() { Clock::shared().unfreeze(); }

    // Once asked, launch checks silently when more than the chosen days have passed, and keeps the
    // time it read before the check.
    void launchChecksAfterTheInterval_data()
    {
        QTest::addColumn<QVariant>("frequency"); // invalid: the registered 7
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<bool>("checks");
        // With the default 7 days, 604800 seconds is exactly 7 × 86400 and does not check, while
        // 604801 does, so the elapsed time must be strictly greater than the interval.
        QTest::newRow("exactly seven days") << QVariant() << 604800.0 << false;
        QTest::newRow("a second more") << QVariant() << 604801.0 << true;
        QTest::newRow("one day") << QVariant(1) << 86401.0 << true;
        // A frequency of zero or below means never, even after 1e9 seconds.
        QTest::newRow("never") << QVariant(0) << 1e9 << false;
        QTest::newRow("negative") << QVariant(-3) << 1e9 << false;
        // A last-checked time one hour ahead gives a negative elapsed time, which does not trigger
        // a check.
        QTest::newRow("time in the future") << QVariant() << -3600.0 << false;
        // Days whose seconds do not fit an integer mean never, without wrapping round.
        QTest::newRow("too many days") << QVariant(std::numeric_limits<qint64>::max() / 1000) << 1e9 << false;
    }
    void launchChecksAfterTheInterval()
    {
        QFETCH(QVariant, frequency);
        QFETCH(double, secondsAgo);
        QFETCH(bool, checks);
        SoftwareUpdateFixture fixture;
        serveUpToDateList(fixture);
        // With permission already asked and both login-item prompts off, no alert comes before the
        // update check.
        defaults().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
        defaults().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        defaults().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
        // An invalid frequency leaves the key unset, so the registered 7 days apply.
        if (frequency.isValid())
            defaults().setValue(UserDefaultsKeys::VLUpdateFrequency, frequency);
        defaults().setValue(UserDefaultsKeys::VLLastCheckedForUpdates, NowSeconds - secondsAgo);
        AppDelegate delegate;
        delegate.checkForUpdatesIfNeeded();
        // Waits for the background check to finish before the requests are counted; it must also
        // return true when no check ran.
        QVERIFY(fixture.waitForBackgroundCheck(checker()));
        QCOMPARE(fixture.server.requests().size(), checks ? 1 : 0);
        // A check stores NowSeconds, the time read before the request. Without a check, the stored
        // value stays as it was.
        QCOMPARE(lastChecked(), checks ? NowSeconds : NowSeconds - secondsAgo);
        // Silent: the up-to-date case shows nothing.
        QVERIFY(fixture.events().isEmpty());
    }

    // The first launch asks once; the answer is kept with the time after it was acted on.
    void firstLaunchAsksOnce_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("frequency");
        // Check Now keeps the frequency at 7 and runs a check that reports up to date. Never Check
        // stores 0. Later keeps 7 and does not check.
        QTest::newRow("Check Now") << int(Alert::FirstButton) << QStringList { Question, UpToDate } << qint64(7);
        QTest::newRow("Never Check") << int(Alert::SecondButton) << QStringList { Question } << qint64(0);
        QTest::newRow("Later") << int(Alert::ThirdButton) << QStringList { Question } << qint64(7);
    }
    void firstLaunchAsksOnce()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, events);
        QFETCH(qint64, frequency);
        SoftwareUpdateFixture fixture;
        serveUpToDateList(fixture);
        fixture.alerts.answer(answer);
        fixture.answerAlerts(1);
        // The check of Check Now takes a while: the time kept is the one after it.
        fixture.dialogs.answer([](QDialog &box) {
            // Advances the frozen clock by 5000 ms, then waits up to 10 s for the box to close and
            // returns its result, or -1 on timeout. These 5 seconds give the expected NowSeconds +
            // 5.
            Clock::shared().advance(5000);
            return QTest::qWaitFor([&box] { return !box.isVisible(); }, 10000) ? box.result() : -1;
        });
        AppDelegate delegate;
        delegate.checkForUpdatesIfNeeded();
        QCOMPARE(fixture.events(), events);
        const Alert::Script::Record question = fixture.alerts.records().at(0);
        QCOMPARE(question.buttons, (QStringList { "Check Now", "Never Check", "Later" }));
        QVERIFY(question.informativeText.endsWith(QLatin1String(
            "You can change the update setting in the Preferences window.\n\nNo personal information will be "
            "transmitted.")));
        QVERIFY(defaults().boolValue(UserDefaultsKeys::VLUpdateAskedForPermission));
        QCOMPARE(defaults().integerValue(UserDefaultsKeys::VLUpdateFrequency), frequency);
        // Check Now stores the time after the check, NowSeconds + 5. The other answers store the
        // time the answer was acted on.
        QCOMPARE(lastChecked(), answer == Alert::FirstButton ? NowSeconds + 5 : NowSeconds);

        // The next launch asks nothing.
        Clock::shared().advance(3600 * 1000);
        delegate.checkForUpdatesIfNeeded();
        QVERIFY(fixture.waitForBackgroundCheck(checker()));
        QCOMPARE(fixture.events(), events);
    }

    // Help > Check for Updates… checks at once, also while the shields show and with checks turned
    // off, reports that the program is up to date and touches none of the launch check's settings.
    void menuCommand()
    {
        SoftwareUpdateFixture fixture;
        serveUpToDateList(fixture);
        defaults().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
        defaults().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        defaults().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
        // Frequency 0 and a stored time of 123.0 are checked at the end to show that the menu
        // command leaves both unchanged.
        defaults().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
        defaults().setValue(UserDefaultsKeys::VLLastCheckedForUpdates, 123.0);
        AppDelegate delegate;
        Application application(&delegate);
        delegate.setPrivacyShieldsShowing(true);
        const std::unique_ptr<WindowController> window = TestSupport::makeViewerWindow(&delegate);
        auto *help = window->menuBar()->findChild<QMenu *>(QStringLiteral("helpMenu"));
        QVERIFY(help);
        QAction *item = nullptr;
        // The loop keeps the last action with this object name. The test only needs one to exist.
        for (QAction *action : help->actions()) {
            if (action->objectName() == QLatin1String("checkForUpdatesAction"))
                item = action;
        }
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Check for Updates…"));
        // The item must stay enabled while the shields show.
        QVERIFY(delegate.validateMenuItem(item));

        fixture.answerDialogs(checker(), 1);
        fixture.answerAlerts(1);
        // The events are compared right after the trigger, so the check and its up-to-date report
        // must have finished by the time trigger returns.
        item->trigger();
        QCOMPARE(fixture.events(), QStringList { UpToDate });
        QCOMPARE(defaults().integerValue(UserDefaultsKeys::VLUpdateFrequency), 0);
        QCOMPARE(lastChecked(), 123.0);
    }

    void launchDoesNotWaitForTheServer()
    {
        SoftwareUpdateFixture fixture;
        // The list is served empty after 1500 ms, so a launch that waited for the server would
        // break the 1000 ms bound below.
        fixture.serve(QStringLiteral("/versionsdeluxe.plist"), QByteArray(), 1500);
        defaults().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
        defaults().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        defaults().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
        AppDelegate delegate;
        QElapsedTimer timer;
        timer.start();
        delegate.checkForUpdatesIfNeeded();
        QVERIFY(timer.elapsed() < 1000);
        // The launch stores the last-checked time at once, before any response arrives.
        QCOMPARE(lastChecked(), NowSeconds);
        // The empty body cannot be parsed as a plist, so the expected warning is declared before
        // waiting. The failed list produces no events.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Couldn't convert plist data")));
        QVERIFY(fixture.waitForBackgroundCheck(checker()));
        QVERIFY(fixture.events().isEmpty());
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init before and cleanup
// after every test function and every data row.
QTEST_MAIN(tst_UpdateCheck)
#include "tst_UpdateCheck.moc"
