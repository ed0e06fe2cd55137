// SPDX-License-Identifier: MIT
#include "library/widgets/VLSoftwareUpdateDeluxe.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include "support/SoftwareUpdateFixture.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVariantMap>

using TestSupport::SoftwareUpdateFixture;
using Action = SoftwareUpdateFixture::Action;
// Checks the deluxe checker, whose list groups a product's entries by major version. For a running
// version it may offer an upgrade to the newest major, then announce and offer the newest update
// within the running major; each offer can be skipped under its own key. Tests serve the list
// through the fixture, store skipped versions and set the flags that separate a menu check from a
// launch check. They script answers to windows and alerts, then compare the recorded events,
// opened addresses, helper quit notifications and server requests. Background checks must be
// awaited with waitForBackgroundCheck before anything is compared. Further tests cover download
// confirmation, the OS requirement, address filtering, release notes, cancellation, overlapping
// checks and sheets.
constexpr auto bundle = &SoftwareUpdateFixture::bundle;

namespace {

// The deluxe list is published under its own name, separate from the plain checker's.
const QString List = QStringLiteral("versionsdeluxe.plist");
const QString UpToDate = QStringLiteral("alert: This copy of Larkway is up to date.");
// Alert shown between the upgrade window and the window for the running major's update.
const QString MinorAnnounced = QStringLiteral("alert: An update of the version you are using is also available.");
const QString Confirmation = QStringLiteral("alert: Do you want to download the new version now?");
const QString OldSystem
    = QStringLiteral("alert: Your system does not meet the minimum OS version required to run this update.");

// Window text is the "window: " prefix of 8 characters followed by the header; sheetOnAWindow
// strips it with mid(8).
QString major(const QString &version)
{
    return QStringLiteral("window: MAJOR UPGRADE ALERT: Larkway %1 is now available to download.").arg(version);
}

QString minor(const QString &version)
{
    return QStringLiteral("window: MINOR UPDATE ALERT: Larkway %1 is now available to download.").arg(version);
}

// One major version's entry: the version, a download address ending in "larkway-" plus the
// version, MinimumOSVersion 0x1095 and a fixed UTC release date.
QVariantMap entry(const QString &version)
{
    return { { QStringLiteral("CurrentVersion"), version },
        { QStringLiteral("DownloadURL"), QStringLiteral("https://example.org/larkway-%1").arg(version) },
        { QStringLiteral("MinimumOSVersion"), qint64(0x1095) },
        { QStringLiteral("MinorReleaseDate"), QDateTime(QDate(2016, 3, 1), QTime(12, 0), QTimeZone::utc()) } };
}

// Wraps entries keyed by major version text ("1", "2") under the product key.
QVariantMap larkway(const QVariantMap &majors)
{
    return { { QStringLiteral("Larkway"), majors } };
}

// Running 1.5: the newest of major version 1 is 1.6, and 2.0 is out.
QVariantMap twoMajors()
{
    return larkway({ { QStringLiteral("1"), entry(QStringLiteral("1.6")) }, { QStringLiteral("2"), entry("2.0") } });
}

}

class tst_VLSoftwareUpdateDeluxe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UserDefaults::setProgramName(QStringLiteral("larkway-update-test")); }

    // What a check shows, each window ended with Later and each alert with its first button. The
    // menu's check reports failures and the up-to-date case; the launch's says nothing of them.
    void decisions_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QVariantMap>("list"); // empty: no list on the server
        QTest::addColumn<QString>("skippedUpgrade");
        QTest::addColumn<QString>("skippedUpdate");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("warning"); // a pattern, empty for none
        QTest::addColumn<QStringList>("events");

        // One list shared by the rows that run 1.5 with majors 1 and 2.
        const QVariantMap two = twoMajors();
        // Upgrade window for 2.0, the announcement alert, then the window for 1.6, each window
        // ended with Later.
        QTest::newRow("upgrade, then the update")
            << "1.5" << two << ""
            << "" << true << "" << QStringList { major("2.0"), MinorAnnounced, minor("1.6") };
        // The launch check shows the same offers; only failures and the up-to-date case are
        // silenced.
        QTest::newRow("the same at launch")
            << "1.5" << two << ""
            << "" << false << "" << QStringList { major("2.0"), MinorAnnounced, minor("1.6") };
        // A skipped 2.0 hides only the upgrade window; the announcement and the 1.6 window still
        // appear.
        QTest::newRow("upgrade skipped") << "1.5" << two << "2.0"
                                         << "" << true << "" << QStringList { MinorAnnounced, minor("1.6") };
        // Both offers skipped: nothing is shown, not even the up-to-date alert, although the menu
        // flags are on.
        QTest::newRow("both skipped") << "1.5" << two << "2.0"
                                      << "1.6" << true << "" << QStringList {};
        // The running version is the newest of its major and no higher major exists, so a menu
        // check reports up to date.
        QTest::newRow("up to date") << "1.6" << larkway({ { "1", entry("1.6") } }) << ""
                                    << "" << true << "" << QStringList { UpToDate };
        QTest::newRow("up to date at launch") << "1.6" << larkway({ { "1", entry("1.6") } }) << ""
                                              << "" << false << "" << QStringList {};
        QTest::newRow("update") << "2.0" << larkway({ { "2", entry("2.1") } }) << ""
                                << "" << true << "" << QStringList { minor("2.1") };
        QTest::newRow("update skipped") << "2.0" << larkway({ { "2", entry("2.1") } }) << ""
                                        << "2.1" << true << "" << QStringList {};
        // A stored skip of 2.1 does not hide 2.2.
        QTest::newRow("newer than the skipped update") << "2.0" << larkway({ { "2", entry("2.2") } }) << ""
                                                       << "2.1" << true << "" << QStringList { minor("2.2") };
        // Versions order as plain strings.
        QTest::newRow("1.9 is after 1.10") << "1.9" << larkway({ { "1", entry("1.10") } }) << ""
                                           << "" << true << "" << QStringList { UpToDate };
        // Running "10.0" finds its entry under key "1", and 10.1 is offered as an update.
        QTest::newRow("10.0 is of major version 1") << "10.0" << larkway({ { "1", entry("10.1") } }) << ""
                                                    << "" << true << "" << QStringList { minor("10.1") };
        // The menu check reports the failed fetch; the launch row below only logs the warning.
        QTest::newRow("no list") << "1.5" << QVariantMap() << ""
                                 << "" << true << "^Couldn't convert plist data"
                                 << QStringList { "alert: Failed to contact Vestrel on the Internet" };
        QTest::newRow("no list at launch") << "1.5" << QVariantMap() << ""
                                           << "" << false << "^Couldn't convert plist data" << QStringList {};
        // The product key is missing: the menu check alerts, and the launch check stays silent.
        QTest::newRow("unlisted product")
            << "1.5" << QVariantMap { { "Other", two.value("Larkway") } } << ""
            << "" << true << "" << QStringList { "alert: Can't get current version number for this product" };
        QTest::newRow("unlisted product at launch") << "1.5" << QVariantMap { { "Other", two.value("Larkway") } } << ""
                                                    << "" << false << "" << QStringList {};

        // Values of another kind count as missing.
        QTest::newRow("product not a dictionary")
            << "1.5" << QVariantMap { { "Larkway", "2.0" } } << ""
            << "" << true << "" << QStringList { "alert: Can't get current version number for this product" };
        // When the running major's entry is not a map, a warning is logged and nothing is shown,
        // not even the upgrade.
        QTest::newRow("running major not a dictionary")
            << "1.5" << larkway({ { "1", "1.6" }, { "2", entry("2.0") } }) << ""
            << "" << true << "we can't retrieve for the major version" << QStringList {};
        // When the highest major's entry is not a map, a warning is logged and nothing is shown.
        QTest::newRow("latest major not a dictionary")
            << "1.5" << larkway({ { "1", entry("1.6") }, { "2", QVariantList { "2.0" } } }) << ""
            << "" << true << "we can't determine the info for the latest major version" << QStringList {};
        QTest::newRow("version not a text")
            << "2.0" << larkway({ { "2", QVariantMap { { "CurrentVersion", qint64(3) } } } }) << ""
            << "" << true << "we can't determine the short version" << QStringList {};
        // A running major without CurrentVersion still gets the upgrade, but no announcement or
        // update follows.
        QTest::newRow("running major without a version")
            << "1.5" << larkway({ { "1", QVariantMap() }, { "2", entry("2.0") } }) << ""
            << "" << true << "" << QStringList { major("2.0") };
        // Texts from the list show as they stand.
        QTest::newRow("version with placeholders and markup")
            << "1.5" << larkway({ { "1", entry("1.5") }, { "2", entry("2.0 %@ <b>x</b>") } }) << ""
            << "" << true << "" << QStringList { major("2.0 %@ <b>x</b>") };
    }
    void decisions()
    {
        QFETCH(QString, running);
        QFETCH(QVariantMap, list);
        QFETCH(QString, skippedUpgrade);
        QFETCH(QString, skippedUpdate);
        QFETCH(bool, fromMenu);
        QFETCH(QString, warning);
        QFETCH(QStringList, events);

        SoftwareUpdateFixture fixture;
        if (!list.isEmpty())
            fixture.serveList(List, list);
        if (!skippedUpgrade.isEmpty())
            UserDefaults::standard().setValue(VLSoftwareUpdateDeluxe::SkipUpgradeKey, skippedUpgrade);
        if (!skippedUpdate.isEmpty())
            UserDefaults::standard().setValue(VLSoftwareUpdateDeluxe::SkipUpdateKey, skippedUpdate);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        VLSoftwareUpdateDeluxe checker;
        // Four answers each are more than the longest row needs.
        fixture.answerDialogs(checker, 4);
        fixture.answerAlerts(4);
        // A menu check reports up-to-date and errors and runs in the foreground; a launch check is
        // silent and runs in the background.
        checker.setTellIfUpToDate(fromMenu);
        checker.setDisplayErrors(fromMenu);
        checker.setLoadInBackground(!fromMenu);
        checker.checkForUpdateUsingBundle(bundle(running));
        // Fails if the background check does not finish in time.
        if (!fromMenu)
            QVERIFY(fixture.waitForBackgroundCheck(checker));
        QCOMPARE(fixture.events(), events);
        // Only the list is requested, since these entries have no notes address.
        QCOMPARE(fixture.server.requests().size(), 1);
        // Later never opens a download.
        QVERIFY(fixture.opened.isEmpty());
    }

    // Download ends the offers of a check, also when its confirmation was cancelled; a confirmed
    // download opens the offer's address and, for a product with helpers, has them quit.
    void downloadEndsTheCheck_data()
    {
        // Each row gives the confirmation button, the HasHelperApps value (invalid means the key
        // is absent) and the expected counts of opened addresses and quit notifications.
        QTest::addColumn<int>("confirmation");
        QTest::addColumn<QVariant>("hasHelperApps");
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("notifications");
        QTest::newRow("download") << int(Alert::FirstButton) << QVariant(true) << 1 << 1;
        QTest::newRow("download, no helpers") << int(Alert::FirstButton) << QVariant() << 1 << 0;
        // The string "YES" is not taken as true.
        QTest::newRow("helpers not a boolean") << int(Alert::FirstButton) << QVariant("YES") << 1 << 0;
        // A cancelled confirmation opens nothing, yet the check still ends there.
        QTest::newRow("confirmation cancelled") << int(Alert::SecondButton) << QVariant(true) << 0 << 0;
    }
    void downloadEndsTheCheck()
    {
        QFETCH(int, confirmation);
        QFETCH(QVariant, hasHelperApps);
        QFETCH(int, opened);
        QFETCH(int, notifications);
        QVariantMap upgrade = entry("2.0");
        if (hasHelperApps.isValid())
            upgrade.insert(QStringLiteral("HasHelperApps"), hasHelperApps);
        SoftwareUpdateFixture fixture;
        fixture.serveList(List, larkway({ { "1", entry("1.6") }, { "2", upgrade } }));
        VLSoftwareUpdateDeluxe checker;
        // Only the first Download answer is used, since the download ends the check.
        fixture.answerDialogs(checker, 2, Action::Download);
        fixture.answerAlerts(1, confirmation);
        checker.checkForUpdateUsingBundle(bundle("1.5"));
        // The 1.6 update is never offered once Download was pressed.
        QCOMPARE(fixture.events(), (QStringList { major("2.0"), Confirmation }));
        // updateWasClicked stays true even when the confirmation was cancelled.
        QVERIFY(checker.updateWasClicked());
        QCOMPARE(fixture.opened.size(), opened);
        if (opened)
            QCOMPARE(fixture.opened[0], QUrl(QStringLiteral("https://example.org/larkway-2.0")));
        QCOMPARE(fixture.quitHelperNotifications, notifications);
    }

    void skipStoresTheOfferedVersion()
    {
        SoftwareUpdateFixture fixture;
        fixture.serveList(List, twoMajors());
        VLSoftwareUpdateDeluxe checker;
        // Each of the two windows is answered with Skip, and the alert between them with its first
        // button; each skip is stored under its own key.
        fixture.answerDialogs(checker, 3, Action::Skip);
        fixture.answerAlerts(1);
        checker.checkForUpdateUsingBundle(bundle("1.5"));
        QCOMPARE(fixture.events(), (QStringList { major("2.0"), MinorAnnounced, minor("1.6") }));
        const UserDefaults &defaults = UserDefaults::standard();
        QCOMPARE(defaults.value(VLSoftwareUpdateDeluxe::SkipUpgradeKey), QVariant(QStringLiteral("2.0")));
        QCOMPARE(defaults.value(VLSoftwareUpdateDeluxe::SkipUpdateKey), QVariant(QStringLiteral("1.6")));
    }

    // The window shows the running system's requirement; an unmet one is said before Download.
    void operatingSystemRequirement_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("alerts");
        // The requirement is shown as dotted text; a requirement equal to the system version is
        // met.
        QTest::newRow("same version") << "10.11.5" << QVariant(qint64(0x10115)) << "10.11.5"
                                      << QStringList { Confirmation };
        QTest::newRow("older") << "10.11.5" << QVariant(qint64(0x1095)) << "10.9.5" << QStringList { Confirmation };
        // Requiring 10.11.6 on 10.11.5 shows the old-system alert, and the confirmation still
        // follows.
        QTest::newRow("newer") << "10.11.5" << QVariant(qint64(0x10116)) << "10.11.6"
                               << QStringList { OldSystem, Confirmation };
        // The two-part system 10.10 meets a requirement shown as "10.10.0".
        QTest::newRow("two-part system") << "10.10" << QVariant(qint64(0x10100)) << "10.10.0"
                                         << QStringList { Confirmation };
        QTest::newRow("four-part system")
            << "10.11.5.1" << QVariant(qint64(0x1095)) << "10.9.5" << QStringList { OldSystem, Confirmation };
        // Without a minimum the text is empty and no old-system alert is shown.
        QTest::newRow("no minimum") << "10.11.5" << QVariant() << "" << QStringList { Confirmation };
        // A minimum given as a string counts as missing.
        QTest::newRow("minimum not a number") << "10.11.5" << QVariant("10.12") << "" << QStringList { Confirmation };
    }
    void operatingSystemRequirement()
    {
        QFETCH(QString, system);
        QFETCH(QVariant, minimum);
        QFETCH(QString, text);
        QFETCH(QStringList, alerts);
        QVariantMap update = entry("1.6");
        // The default minimum is removed so that rows without one really have none.
        update.remove(QStringLiteral("MinimumOSVersion"));
        if (minimum.isValid())
            update.insert(QStringLiteral("MinimumOSVersion"), minimum);
        SoftwareUpdateFixture fixture;
        fixture.setSystemVersion(system);
        fixture.serveList(List, larkway({ { "1", update } }));
        VLSoftwareUpdateDeluxe checker;
        QString shown;
        // Each time the window shows, the handler records the minimum text and presses Download.
        fixture.dialogs.answer([&checker, &shown](QDialog &dialog) {
            shown = checker.minimumOSTxt()->text();
            checker.downloadButton()->click();
            return dialog.result();
        });
        // Download is cancelled: the window stays open, and its run ends with the answer.
        fixture.answerAlerts(2, Alert::SecondButton);
        checker.setLoadInBackground(true);
        checker.checkForUpdateUsingBundle(bundle("1.5"));
        QVERIFY(fixture.waitForBackgroundCheck(checker));
        QCOMPARE(shown, text);
        QCOMPARE(fixture.alertMessages(), alerts);
        // When both alerts show, the first one's informative text names the operating system.
        if (alerts.size() > 1)
            QVERIFY(fixture.alerts.records()[0].informativeText.contains(QLatin1String("your operating system")));
    }

    // Addresses from the list: notes are fetched like the list, downloads open only http(s)
    // addresses; anything else is missing.
    void hostileAddresses_data()
    {
        QTest::addColumn<QVariant>("address");
        QTest::addColumn<bool>("opens"); // in the browser, which may fetch plain http
        // Each row gives an address used both for the download and for the notes, and whether the
        // download opens.
        QTest::newRow("file") << QVariant("file:///etc/passwd") << false;
        QTest::newRow("other scheme") << QVariant("javascript:alert(1)") << false;
        QTest::newRow("relative") << QVariant("/larkway.tar.gz") << false;
        QTest::newRow("no host") << QVariant("https:///larkway.tar.gz") << false;
        QTest::newRow("plain http elsewhere") << QVariant("http://updates.larkway.invalid/larkway") << true;
        QTest::newRow("empty") << QVariant("") << false;
        QTest::newRow("not a text") << QVariant(qint64(7)) << false;
    }
    void hostileAddresses()
    {
        QFETCH(QVariant, address);
        QFETCH(bool, opens);
        // Every row expects the notes failure text and a single request to the fixture's server,
        // so no notes address from these rows is fetched there.
        QVariantMap update = entry("1.6");
        // With helpers set, an opened download also sends a quit notification, so that count
        // follows the open count.
        update.insert(QStringLiteral("HasHelperApps"), true);
        update.insert(QStringLiteral("DownloadURL"), address);
        update.insert(QStringLiteral("MinorChangesURL"), address);
        SoftwareUpdateFixture fixture;
        fixture.serveList(List, larkway({ { "1", update } }));
        VLSoftwareUpdateDeluxe checker;
        fixture.answerDialogs(checker, 2, Action::Download);
        fixture.answerAlerts(1);
        checker.checkForUpdateUsingBundle(bundle("1.5"));
        QCOMPARE(fixture.events(), (QStringList { minor("1.6"), Confirmation }));
        QCOMPARE(fixture.notes, QStringList { "Sorry! Couldn't download the list of changes." });
        QCOMPARE(fixture.opened.size(), opens ? 1 : 0);
        QCOMPARE(fixture.quitHelperNotifications, opens ? 1 : 0);
        QCOMPARE(fixture.server.requests().size(), 1);
    }

    // The notes of the offer (the upgrade's for an upgrade) arrive while the window shows.
    void releaseNotes_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("shown");
        // RTF control words are dropped and only the plain text is shown.
        QTest::newRow("rtf") << QByteArray("{\\rtf1\\ansi New: {\\b faster} search.}") << "New: faster search.";
        // A body that is not RTF gives empty notes, not the failure text.
        QTest::newRow("not rtf") << QByteArray("<html>Not Found</html>") << "";
        // A body just over 4 MiB is refused with the failure text.
        QTest::newRow("too large") << QByteArray("{\\rtf1\\ansi ") + QByteArray(4 * 1024 * 1024, 'x') + "}"
                                   << "Sorry! Couldn't download the list of changes.";
    }
    void releaseNotes()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, shown);
        QVariantMap upgrade = entry("2.0");
        // MinorChangesURL points elsewhere, showing that an upgrade takes its notes from
        // MajorChangesURL.
        upgrade.insert(QStringLiteral("MinorChangesURL"), QStringLiteral("https://example.org/wrong.rtf"));
        SoftwareUpdateFixture fixture;
        upgrade.insert(QStringLiteral("MajorChangesURL"), fixture.address(QStringLiteral("/notes.rtf")));
        fixture.serveList(List, larkway({ { "1", entry("1.5") }, { "2", upgrade } }));
        fixture.serve(QStringLiteral("/notes.rtf"), document, 200);
        VLSoftwareUpdateDeluxe checker;
        fixture.answerDialogs(checker, 2);
        checker.checkForUpdateUsingBundle(bundle("1.5"));
        // Running 1.5 is the newest of major 1, so only the upgrade window appears.
        QCOMPARE(fixture.events(), QStringList { major("2.0") });
        QCOMPARE(fixture.notes, QStringList { shown });
    }

    void cancelledCheckSaysNothing()
    {
        SoftwareUpdateFixture fixture;
        fixture.serve(
            QLatin1Char('/') + List, PropertyList::serialize(twoMajors(), PropertyList::Format::Xml).value(), 300);
        VLSoftwareUpdateDeluxe checker;
        // The first push button found in the window is pressed. After waiting, the test expects no
        // alert, no second window and an idle checker.
        fixture.dialogs.answer([](QDialog &box) {
            box.findChild<QPushButton *>()->click();
            return box.result();
        });
        checker.checkForUpdateUsingBundle(bundle("1.5"));
        QTest::qWait(600);
        QCOMPARE(fixture.dialogs.records().size(), 1);
        QVERIFY(fixture.alerts.records().isEmpty());
        QVERIFY(!checker.isBusy());
    }

    // One decision at a time: a list that arrives during another decision is dropped.
    void listDuringADecisionIsDropped()
    {
        SoftwareUpdateFixture fixture;
        fixture.serveList(List, larkway({ { "1", entry("1.6") } }));
        VLSoftwareUpdateDeluxe checker;
        fixture.answerDialogs(checker, 1);
        // While the first window is open, a second background check is started and awaited before
        // the window is closed with Later.
        fixture.dialogs.answer([&fixture, &checker](QDialog &dialog) {
            checker.setLoadInBackground(true);
            checker.checkForUpdateUsingBundle(bundle("1.5"));
            fixture.waitForBackgroundCheck(checker);
            checker.laterButton()->click();
            return dialog.result();
        });
        checker.checkForUpdateUsingBundle(bundle("1.5"));
        // Both checks fetched the list.
        QCOMPARE(fixture.server.requests().size(), 2);
        QCOMPARE(fixture.dialogs.records().size(), 2);
        QVERIFY(!checker.isBusy());
    }

    // Given a window, an offer is a sheet on it and the check returns at once.
    void sheetOnAWindow()
    {
        SoftwareUpdateFixture fixture;
        fixture.serveList(List, larkway({ { "1", entry("1.6") } }));
        QWidget parent;
        parent.show();
        VLSoftwareUpdateDeluxe checker;
        fixture.answerDialogs(checker, 1);
        fixture.answerAlerts(1);
        // With a parent the call returns while the offer is still showing.
        checker.checkForUpdateUsingBundle(bundle("1.5"), &parent);
        QDialog *sheet = checker.window();
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->parentWidget(), &parent);
        // The header is the window event text without its "window: " prefix.
        QCOMPARE(checker.headerTxt()->text(), minor("1.6").mid(8));
        QVERIFY(checker.isBusy());
        checker.downloadButton()->click();
        // Polls, because with a sheet the download finishes after the click returns.
        QTRY_VERIFY(!checker.isBusy());
        QCOMPARE(fixture.opened, QList<QUrl> { QUrl(QStringLiteral("https://example.org/larkway-1.6")) });
        // Once finished, the sheet is detached from the parent window.
        QVERIFY(!sheet->parentWidget());
    }
};

QTEST_MAIN(tst_VLSoftwareUpdateDeluxe)
#include "tst_VLSoftwareUpdateDeluxe.moc"
