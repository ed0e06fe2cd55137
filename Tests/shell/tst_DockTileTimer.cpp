// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "shell/AppDelegate.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

void useTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

// Watches the program's window icon, which each redraw of the clock replaces.
class Redraws
{
public:
    Redraws() { m_key = QGuiApplication::windowIcon().cacheKey(); }
    // Whether the icon was drawn again since the last call.
    bool happened()
    {
        const qint64 key = QGuiApplication::windowIcon().cacheKey();
        return std::exchange(m_key, key) != key;
    }
    // Moves the frozen clock on a minute at a time and answers the local times (hh:mm) of the
    // redraws.
    QStringList during(int minutes)
    {
        QStringList times;
        for (int i = 0; i < minutes; ++i) {
            Clock::shared().advance(60 * 1000);
            if (happened())
                times << Clock::shared().now().toLocalTime().toString(QStringLiteral("hh:mm"));
        }
        return times;
    }

private:
    qint64 m_key = 0;
};

}

class tst_DockTileTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        Clock::shared().unfreeze();
        useTimeZone("UTC");
    }

    // Redrawn at each local full and half hour, whenever it started and whatever the zone's offset.
    void redrawsAtFullAndHalfHours_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("redraws");
        QTest::newRow("10:12") << QByteArray("UTC") << "2026-03-14T10:12:00Z"
                               << QStringList { "10:30", "11:00", "11:30", "12:00" };
        QTest::newRow("10:45") << QByteArray("UTC") << "2026-03-14T10:45:10Z"
                               << QStringList { "11:00", "11:30", "12:00", "12:30" };
        QTest::newRow("45 minutes off UTC") << QByteArray("Asia/Kathmandu") << "2026-03-14T04:20:00Z"
                                            << QStringList { "10:30", "11:00", "11:30", "12:00" };
    }
    void redrawsAtFullAndHalfHours()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, start);
        QFETCH(QStringList, redraws);
        useTimeZone(zone);
        Clock::shared().freeze(utc(start));
        AppDelegate delegate;
        Redraws watch;
        delegate.startDockTile();
        QVERIFY(watch.happened());
        QCOMPARE(watch.during(120), redraws);
    }

    // A clock set, a new time zone or a wake redraws at once and realigns to the new local time.
    void systemEventsRedrawAndRealign_data()
    {
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("redraws");
        QTest::newRow("clock set forward") << SystemEventNotifications::ClockDidChange << QByteArray("UTC")
                                           << "2026-03-14T13:47:00Z" << QStringList { "14:00", "14:30" };
        QTest::newRow("clock set back") << SystemEventNotifications::ClockDidChange << QByteArray("UTC")
                                        << "2026-03-14T08:05:00Z" << QStringList { "08:30", "09:00" };
        QTest::newRow("woke after a night") << SystemEventNotifications::DidWake << QByteArray("UTC")
                                            << "2026-03-15T07:10:00Z" << QStringList { "07:30", "08:00" };
        QTest::newRow("zone 45 minutes off")
            << SystemEventNotifications::TimeZoneDidChange << QByteArray("Asia/Kathmandu") << "2026-03-14T10:20:00Z"
            << QStringList { "16:30", "17:00" };
    }
    void systemEventsRedrawAndRealign()
    {
        QFETCH(QString, notification);
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QStringList, redraws);
        Clock::shared().freeze(utc(QStringLiteral("2026-03-14T10:12:00Z")));
        AppDelegate delegate;
        delegate.startDockTile();
        Redraws watch;
        // The event comes without any timer having fired at the old times.
        useTimeZone(zone);
        Clock::shared().freeze(utc(now));
        NotificationCenter::defaultCenter().post(notification);
        QVERIFY(watch.happened());
        QCOMPARE(watch.during(60), redraws);
    }

    // The clock goes on while a modal dialog runs its own loop.
    void redrawsWhileAModalDialogRuns()
    {
        Clock::shared().freeze(utc(QStringLiteral("2026-03-14T10:29:00Z")));
        AppDelegate delegate;
        delegate.startDockTile();
        Redraws watch;
        QStringList insideDialog;
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            insideDialog = watch.during(2);
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(insideDialog, QStringList { "10:30" });
    }
};

QTEST_MAIN(tst_DockTileTimer)
#include "tst_DockTileTimer.moc"
