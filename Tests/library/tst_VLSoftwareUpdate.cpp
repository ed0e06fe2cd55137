// SPDX-License-Identifier: MIT
#include "library/widgets/VLSoftwareUpdate.h"
#include "platform/UserDefaults.h"

#include "support/SoftwareUpdateFixture.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using TestSupport::SoftwareUpdateFixture;
using Action = SoftwareUpdateFixture::Action;
// Checks the plain update checker against the fixture's local server. Each test serves a version
// list, may store a skipped version in user defaults, and queues the fixture's answers to windows
// and alerts. It then runs checkForUpdateUsingBundle with a bundle reporting a running version and
// compares what the fixture recorded. Everything is queued before the call, because the recorded
// events are compared as soon as it returns. The windows are recorded with a "window: " prefix and
// the alerts with "alert: ".
constexpr auto bundle = &SoftwareUpdateFixture::bundle;

namespace {

// Name under which serveList publishes the version list for the checker to fetch.
const QString List = QStringLiteral("versions.plist");
const QString Confirmation = QStringLiteral("alert: Do you want to download the new version now?");
const QString OldSystem
    = QStringLiteral("alert: Your system does not meet the minimum OS version required to run this update.");

// Expected event text for the offer window of the given version.
QString offerWindow(const QString &version)
{
    return QStringLiteral("window: A newer version of Larkway (version %1) is now available.").arg(version);
}

// Builds a list with one product entry holding the given CurrentVersion, a MinimumOSVersion
// defaulting to 0x1095, and a download address ending in "larkway-" plus the version; "1.10" gives
// "larkway-1.10".
QVariantMap larkway(const QString &version, qint64 minimum = 0x1095)
{
    return { { QStringLiteral("Larkway"),
        QVariantMap { { QStringLiteral("CurrentVersion"), version }, { QStringLiteral("MinimumOSVersion"), minimum },
            { QStringLiteral("DownloadURL"), QStringLiteral("https://example.org/larkway-%1").arg(version) } } } };
}

}

class tst_VLSoftwareUpdate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test writes to UserDefaults::standard().
    void initTestCase() { UserDefaults::setProgramName(QStringLiteral("larkway-update-test")); }

    // Versions compare by number here; each window is ended with Later.
    void decisions_data()
    {
        // Each row gives the running version, the served list, a version stored as skipped, a
        // warning pattern the checker must log, and the exact sequence of windows and alerts.
        QTest::addColumn<QString>("running");
        QTest::addColumn<QVariantMap>("list"); // empty: no list on the server
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("events");
        // "1.10" is offered over "1.9", so versions compare part by part as numbers, not as text.
        QTest::newRow("1.10 is after 1.9") << "1.9" << larkway("1.10") << ""
                                           << "" << QStringList { offerWindow("1.10") };
        // Running "1.2" against "1.2b3": the beta counts as older, so the check ends with the
        // up-to-date alert.
        QTest::newRow("a beta is before the final version")
            << "1.2" << larkway("1.2b3") << ""
            << "" << QStringList { "alert: This copy of Larkway is up to date." };
        // With "1.10" stored as skipped, the offer of exactly that version is suppressed and
        // nothing is shown.
        QTest::newRow("skipped") << "1.9" << larkway("1.10") << "1.10"
                                 << "" << QStringList {};
        // Without a list the fetch yields no plist: the checker logs a conversion warning and
        // shows the connection failure alert.
        QTest::newRow("no list") << "1.9" << QVariantMap() << ""
                                 << "^Couldn't convert plist data"
                                 << QStringList { "alert: Failed to contact Vestrel on the Internet" };
        // The list holds only another product's entry, so no version is found for the running
        // product.
        QTest::newRow("unlisted product")
            << "1.9" << QVariantMap { { "Other", larkway("2.0").value("Larkway") } } << ""
            << "" << QStringList { "alert: Can't get current version number for this product" };
        // An empty running version stops the check with a logged warning and no event at all.
        QTest::newRow("no running version") << "" << larkway("1.10") << ""
                                            << "CFBundleShortVersionString key is not set" << QStringList {};
        // A CurrentVersion that is a number rather than text counts as missing.
        QTest::newRow("version not a text")
            << "1.9" << QVariantMap { { "Larkway", QVariantMap { { "CurrentVersion", 2 } } } } << ""
            << "CurrentVersion key is not set" << QStringList {};
    }
    void decisions()
    {
        QFETCH(QString, running);
        QFETCH(QVariantMap, list);
        QFETCH(QString, skipped);
        QFETCH(QString, warning);
        QFETCH(QStringList, events);
        SoftwareUpdateFixture fixture;
        if (!list.isEmpty())
            fixture.serveList(List, list);
        if (!skipped.isEmpty())
            UserDefaults::standard().setValue(VLSoftwareUpdate::SkipUpdateKey, skipped);
        // ignoreMessage both hides the warning and makes the test fail if the warning is never
        // logged.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        VLSoftwareUpdate checker;
        // Up to two windows are answered with Later and up to two alerts with their first button,
        // enough for every row.
        fixture.answerDialogs(checker, 2);
        fixture.answerAlerts(2);
        checker.checkForUpdateUsingBundle(bundle(running));
        QCOMPARE(fixture.events(), events);
    }

    // A change of major version takes the notes of "ChangesFileURL" and always asks before Download;
    // otherwise only an unmet requirement asks. The requirement shows in four-digit slices.
    void offer_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QStringList>("alerts");
        // Running 1.5 against 2.1 crosses a major version: the notes come from ChangesFileURL, and
        // the confirmation is asked even though the old-system alert is not shown.
        QTest::newRow("major change, old system") << "1.5"
                                                  << "10.0"
                                                  << "Major notes."
                                                  << "10.1.0" << QStringList { Confirmation };
        // Same major 2: the notes come from FreeChangesFileURL, and system 10.0 is below the
        // requirement, so only the old-system alert is shown.
        QTest::newRow("same major, old system") << "2.0.1"
                                                << "10.0"
                                                << "Free notes."
                                                << "10.1.0" << QStringList { OldSystem };
        // Same major on a newer system: no alert at all before the download opens.
        QTest::newRow("same major") << "2.0.1"
                                    << "10.11.5"
                                    << "Free notes."
                                    << "10.1.0" << QStringList {};
    }
    void offer()
    {
        QFETCH(QString, running);
        QFETCH(QString, system);
        QFETCH(QString, notes);
        QFETCH(QString, minimum);
        QFETCH(QStringList, alerts);
        SoftwareUpdateFixture fixture;
        fixture.setSystemVersion(system);
        // With 0x10100 as the requirement, every row expects the window to show "10.1.0".
        QVariantMap list = larkway("2.1", 0x10100);
        QVariantMap entry = list.value("Larkway").toMap();
        // Both notes addresses point to the fixture's server, so the text shown tells which one
        // was fetched.
        entry.insert(QStringLiteral("ChangesFileURL"), fixture.address(QStringLiteral("/major.rtf")));
        entry.insert(QStringLiteral("FreeChangesFileURL"), fixture.address(QStringLiteral("/free.rtf")));
        list.insert(QStringLiteral("Larkway"), entry);
        fixture.serveList(List, list);
        fixture.serve(QStringLiteral("/major.rtf"), "{\\rtf1\\ansi Major notes.}");
        fixture.serve(QStringLiteral("/free.rtf"), "{\\rtf1\\ansi Free notes.}");
        VLSoftwareUpdate checker;
        QString shownMinimum;
        fixture.answerDialogs(checker, 1);
        // Reads the minimum text, then waits for the notes and records them. It presses Download
        // even if the wait times out, which leaves the notes empty and fails the comparison.
        fixture.dialogs.answer([&checker, &shownMinimum, &fixture](QDialog &dialog) {
            shownMinimum = checker.minimumOSTxt()->text();
            if (QTest::qWaitFor([&checker] { return checker.notesLoaded(); }))
                fixture.notes << checker.whatsNewTxt()->toPlainText();
            checker.downloadButton()->click();
            return dialog.result();
        });
        // One first-button answer covers the single alert, if any, that a row shows.
        fixture.answerAlerts(1);
        checker.checkForUpdateUsingBundle(bundle(running));
        QCOMPARE(fixture.notes, QStringList { notes });
        QCOMPARE(shownMinimum, minimum);
        QCOMPARE(fixture.alertMessages(), alerts);
        // All three rows expect the download address to be opened once, including after an alert.
        QCOMPARE(fixture.opened, QList<QUrl> { QUrl(QStringLiteral("https://example.org/larkway-2.1")) });
        QCOMPARE(fixture.quitHelperNotifications, 0);
    }

    void skipStoresTheOfferedVersion()
    {
        SoftwareUpdateFixture fixture;
        fixture.serveList(List, larkway("1.10"));
        VLSoftwareUpdate checker;
        fixture.answerDialogs(checker, 2, Action::Skip);
        checker.checkForUpdateUsingBundle(bundle("1.9"));
        QCOMPARE(UserDefaults::standard().value(VLSoftwareUpdate::SkipUpdateKey), QVariant(QStringLiteral("1.10")));
    }

    // The same checker first gets no list, shows the failure alert and returns nullopt. Once the
    // list is served, a second call returns its CurrentVersion, so each call fetches the list
    // again.
    void getLatestVersion()
    {
        SoftwareUpdateFixture fixture;
        VLSoftwareUpdate checker;
        fixture.answerAlerts(1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Couldn't convert plist data")));
        QCOMPARE(checker.getLatestVersion(bundle("1.9")), std::nullopt);
        QCOMPARE(fixture.events(), QStringList { "alert: Failed to contact Vestrel on the Internet" });
        fixture.serveList(List, larkway("1.10"));
        QCOMPARE(checker.getLatestVersion(bundle("1.9")), std::optional(QStringLiteral("1.10")));
    }
};

QTEST_MAIN(tst_VLSoftwareUpdate)
#include "tst_VLSoftwareUpdate.moc"
