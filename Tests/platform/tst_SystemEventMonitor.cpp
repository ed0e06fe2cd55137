// SPDX-License-Identifier: MIT
#include "platform/ClockChangeWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventMonitor.h"
#include "platform/SystemEventNotifications.h"
#include "platform/TimeZoneWatcher.h"
#include "platform/WakeWatcher.h"

#include <QtDBus>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

// This is the bus name whose signals the wake watcher acts on. The fake logind registers it on the
// session bus.
const QString logindService = QStringLiteral("org.freedesktop.login1");

// Longer than the watcher's settling delay.
constexpr int quietMs = 600;

// Truncating first lets shorter content replace the old entirely. The call succeeds only when
// every byte is written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Replaces path by a link to target the way zone tools do: a new link renamed over the old one.
bool relink(const QString &path, const QString &target)
{
    // Removing a leftover .new file first lets QFile::link create it. rename then swaps the link
    // in at once, so the path never goes missing.
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    return QFile::link(target, temporary)
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

// A false argument announces waking and true announces going to sleep.
void sendPrepareForSleep(QDBusConnection &bus, bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(bus.send(signal));
    // A round trip: the bus has handled the signal once it answers.
    QVERIFY(bus.interface()->isServiceRegistered(logindService).isValid());
}

}

class tst_SystemEventMonitor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // posts is how many timeZoneChanged signals each change must cause. Only a new link target or
    // new bytes count, not a rewrite with the same content or a file beside it.
    void zoneFileChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("posts");
        QTest::newRow("link to another zone") << "relink-other" << 1;
        QTest::newRow("link replaced by the same link") << "relink-same" << 0;
        QTest::newRow("zone data updated") << "rewrite-zone" << 1;
        QTest::newRow("zone data rewritten unchanged") << "rewrite-same" << 0;
        QTest::newRow("unrelated file in the folder") << "neighbour" << 0;
    }

    void zoneFileChanges()
    {
        QFETCH(QString, change);
        QFETCH(int, posts);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString berlin = dir.filePath("Berlin"), sydney = dir.filePath("Sydney");
        const QString localtime = dir.filePath("localtime");
        QVERIFY(writeFile(berlin, "TZif2 CET-1CEST"));
        QVERIFY(writeFile(sydney, "TZif2 AEST-10AEDT"));
        // localtime starts as a link to Berlin, so changes to the link and to its target's bytes
        // are both to be seen.
        QVERIFY(QFile::link(berlin, localtime));

        TimeZoneWatcher watcher(localtime, std::nullopt);
        QVERIFY(watcher.isWatching());
        QSignalSpy changed(&watcher, &TimeZoneWatcher::timeZoneChanged);

        // change names one of the rows' edits; any other value writes a neighbouring file.
        if (change == "relink-other")
            QVERIFY(relink(localtime, sydney));
        else if (change == "relink-same")
            QVERIFY(relink(localtime, berlin));
        else if (change == "rewrite-zone")
            QVERIFY(writeFile(berlin, "TZif2 CET-1CEST,M3.5.0,M10.5.0/3"));
        else if (change == "rewrite-same")
            QVERIFY(writeFile(berlin, "TZif2 CET-1CEST"));
        else
            QVERIFY(writeFile(dir.filePath("adjtime"), "0.0 0 0.0"));
        // QTRY_COMPARE passes at once when the count is already 0. An expected 0 therefore first
        // waits out the settling delay so that a late signal would be counted.
        if (posts == 0)
            QTest::qWait(quietMs);
        QTRY_COMPARE(changed.count(), posts);

        // Still watched after the change: the link's new target is followed.
        QVERIFY(writeFile(QFileInfo(localtime).symLinkTarget(), "TZif2 UTC0"));
        QTRY_COMPARE(changed.count(), posts + 1);
    }

    void zoneFileRemovedAndRestored()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString localtime = dir.filePath("localtime");
        QVERIFY(writeFile(localtime, "TZif2 CET-1CEST"));
        TimeZoneWatcher watcher(localtime, std::nullopt);
        QSignalSpy changed(&watcher, &TimeZoneWatcher::timeZoneChanged);

        // Removal counts as one change and recreation with other content as another, so the path
        // stays watched after it vanished.
        QVERIFY(QFile::remove(localtime));
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(writeFile(localtime, "TZif2 AEST-10AEDT"));
        QTRY_COMPARE(changed.count(), 2);
    }

    // tz stands for the TZ environment value, with nullopt meaning unset. Only an unset TZ, or one
    // naming the watched file as :path, keeps the file watched.
    void environmentZoneWins_data()
    {
        QTest::addColumn<bool>("tzSet");
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<bool>("watching");
        QTest::newRow("TZ unset") << false << QByteArray() << true;
        QTest::newRow("TZ names a zone") << true << QByteArray("Europe/Berlin") << false;
        QTest::newRow("TZ empty: UTC") << true << QByteArray("") << false;
        QTest::newRow("TZ names the file") << true << QByteArray(":@FILE@") << true;
        QTest::newRow("TZ names another file") << true << QByteArray(":/usr/share/zoneinfo/UTC") << false;
    }

    void environmentZoneWins()
    {
        QFETCH(bool, tzSet);
        QFETCH(QByteArray, tz);
        QFETCH(bool, watching);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString localtime = dir.filePath("localtime");
        QVERIFY(writeFile(localtime, "TZif2 CET-1CEST"));
        // @FILE@ is replaced by the encoded path of localtime, so ":@FILE@" names the watched file
        // itself.
        tz.replace("@FILE@", QFile::encodeName(localtime));

        TimeZoneWatcher watcher(localtime, tzSet ? std::optional<QByteArray>(tz) : std::nullopt);
        QCOMPARE(watcher.isWatching(), watching);
        QSignalSpy changed(&watcher, &TimeZoneWatcher::timeZoneChanged);
        QVERIFY(writeFile(localtime, "TZif2 AEST-10AEDT"));
        if (!watching)
            QTest::qWait(quietMs);
        QTRY_COMPARE(changed.count(), watching ? 1 : 0);
    }

    void clockWatcherStaysArmedAcrossChanges()
    {
        // Setting the clock needs privileges tests do not have; the hook runs the cancelled-timer path.
        ClockChangeWatcher watcher;
        QVERIFY(watcher.isActive());
        QSignalSpy changed(&watcher, &ClockChangeWatcher::clockChanged);
        // Virtual machines can have their clock set while the test runs: a second watcher counts those.
        ClockChangeWatcher outside;
        QSignalSpy outsideChanges(&outside, &ClockChangeWatcher::clockChanged);
        // Two simulated changes must each emit once and leave the watcher armed.
        watcher.simulateClockChangeForTesting();
        watcher.simulateClockChangeForTesting();
        QCOMPARE(changed.count(), 2);
        QVERIFY(watcher.isActive());
        // An armed, uncancelled timer reports nothing beyond real changes of the clock.
        QTest::qWait(100);
        // Real clock changes during the wait reach both watchers, so subtracting outside's count
        // leaves just the two simulated ones.
        QCOMPARE(changed.count() - outsideChanges.count(), 2);
    }

    void wakeOnlyFromLogindsWakeSignal()
    {
        // logind's stand-in owns its name on the test's session bus; an impostor sends from elsewhere.
        QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-logind");
        // Owning the logind name makes this connection the sender whose signals count.
        QVERIFY(logind.registerService(logindService));
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
        QVERIFY(impostor.isConnected());

        WakeWatcher watcher(QDBusConnection::sessionBus());
        QVERIFY(watcher.isListening());
        QSignalSpy woke(&watcher, &WakeWatcher::didWake);

        // Three signals go out: the impostor's wake, logind's going-to-sleep and logind's wake.
        // Only the last counts, giving one didWake, and the 200 ms wait confirms no other arrives
        // late.
        sendPrepareForSleep(impostor, false);
        sendPrepareForSleep(logind, true);
        sendPrepareForSleep(logind, false);
        QTRY_COMPARE(woke.count(), 1);
        QTest::qWait(200);
        QCOMPARE(woke.count(), 1);

        // Releasing the name and closing both connections lets a later test register the logind
        // name again on a connection of its own.
        logind.unregisterService(logindService);
        QDBusConnection::disconnectFromBus("fake-logind");
        QDBusConnection::disconnectFromBus("impostor");
    }

    void noBusMeansNoWakeEvents()
    {
        // Nothing listens at that path, so the connection fails and a watcher built on it reports
        // that it is not listening.
        QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
        QVERIFY(!none.isConnected());
        WakeWatcher watcher(none);
        QVERIFY(!watcher.isListening());
        QDBusConnection::disconnectFromBus("none");
    }

    void monitorPostsEachEvent()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString localtime = dir.filePath("localtime");
        QVERIFY(writeFile(localtime, "TZif2 CET-1CEST"));
        QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-logind-2");
        QVERIFY(logind.registerService(logindService));

        NotificationCenter center;
        QObject receiver;
        QStringList posted;
        // Only the simulated clock change counts; the machine's clock may really be set meanwhile.
        bool simulatingClockChange = false;
        // Each notification must come with no sender and empty user info. A clock change counts
        // only while the flag is set, so real clock changes are dropped.
        center.addObserver(&receiver, QString(), [&](const Notification &note) {
            QVERIFY(!note.sender);
            QVERIFY(note.userInfo.isEmpty());
            if (note.name == SystemEventNotifications::ClockDidChange && !simulatingClockChange)
                return;
            posted << note.name;
        });
        SystemEventMonitor monitor(center);
        QVERIFY(!monitor.isStarted());
        // Watchers built here are given in place of the real sources that start() without
        // arguments uses.
        monitor.start(new TimeZoneWatcher(localtime, std::nullopt), new ClockChangeWatcher,
            new WakeWatcher(QDBusConnection::sessionBus()));
        QVERIFY(monitor.isStarted());

        QVERIFY(writeFile(localtime, "TZif2 AEST-10AEDT"));
        QTRY_COMPARE(posted, QStringList({ SystemEventNotifications::TimeZoneDidChange }));
        simulatingClockChange = true;
        // The simulated change posts before the call returns, so the flag is reset right after and
        // last() is checked without waiting.
        monitor.clockChangeWatcher()->simulateClockChangeForTesting();
        simulatingClockChange = false;
        QCOMPARE(posted.last(), SystemEventNotifications::ClockDidChange);
        // A wake signal from the fake logind makes the third post.
        sendPrepareForSleep(logind, false);
        QTRY_COMPARE(posted.size(), 3);
        QCOMPARE(posted.last(), SystemEventNotifications::DidWake);

        logind.unregisterService(logindService);
        QDBusConnection::disconnectFromBus("fake-logind-2");
    }

    void monitorStartsOnTheComputer()
    {
        // The real sources: no system bus may exist here, which only means no wake events.
        NotificationCenter center;
        SystemEventMonitor monitor(center);
        monitor.start();
        QVERIFY(monitor.isStarted());
        QVERIFY(monitor.timeZoneWatcher());
        // Even without a system bus, start gives a time zone watcher, an active clock watcher and
        // a wake watcher.
        QVERIFY(monitor.clockChangeWatcher()->isActive());
        QVERIFY(monitor.wakeWatcher());
    }
};

QTEST_GUILESS_MAIN(tst_SystemEventMonitor)
#include "tst_SystemEventMonitor.moc"
