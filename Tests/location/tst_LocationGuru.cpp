// SPDX-License-Identifier: MIT
#include "location/LocationGuru.h"
#include "location/PositioningLocationSource.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A source whose fixes, failures and access changes the test scripts.
class ScriptedSource : public LocationSource
{
public:
    // The access given here is what authorization() reports until changeAuthorization replaces it.
    explicit ScriptedSource(Authorization authorization = Authorization::NotDetermined)
        : m_authorization(authorization)
    {
    }
    Authorization authorization() const override { return m_authorization; }
    // The start and stop counts let a test see how often the guru restarted the source; running
    // shows which of the two was called last.
    void startUpdates() override
    {
        ++starts;
        running = true;
    }
    void stopUpdates() override
    {
        ++stops;
        running = false;
    }

    // Each pair becomes one QGeoPositionInfo stamped with the current UTC time, and the whole list
    // goes out in a single locationsUpdated, so an empty list sends an empty batch.
    void fix(std::initializer_list<std::pair<double, double>> coordinates)
    {
        QList<QGeoPositionInfo> infos;
        for (const auto &[latitude, longitude] : coordinates)
            infos.append(QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
        Q_EMIT locationsUpdated(infos);
    }
    // The value is stored before the signal is emitted, so a listener that calls authorization()
    // in response already sees the new access.
    void changeAuthorization(Authorization authorization)
    {
        m_authorization = authorization;
        Q_EMIT authorizationChanged(authorization);
    }

    int starts = 0;
    int stops = 0;
    bool running = false;

private:
    Authorization m_authorization;
};

// The guru owns the source, so the test keeps only a QPointer to it; that pointer turns null if
// the guru destroys the source.
struct Made
{
    std::unique_ptr<LocationGuru> guru;
    QPointer<ScriptedSource> source;
};

Made make(LocationSource::Authorization authorization = LocationSource::Authorization::NotDetermined)
{
    auto source = std::make_unique<ScriptedSource>(authorization);
    // The pointer must be taken before the move, because afterwards the unique_ptr is empty.
    QPointer<ScriptedSource> pointer = source.get();
    return { std::make_unique<LocationGuru>(std::move(source)), pointer };
}

}

class tst_LocationGuru : public QObject
{
    Q_OBJECT
    int m_posted = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Positioning hides the plugins it marks untestable (nmea among them) from QtTest programs.
        qunsetenv("QT_QTESTLIB_RUNNING");
    }

    // The observer sits on the shared default center, so the count is reset here and the observer
    // is removed in cleanup; otherwise posts from one test would add to the next.
    void init()
    {
        m_posted = 0;
        NotificationCenter::defaultCenter().addObserver(this, LocationGuruNotifications::CurrentLocationUpdated,
                                                        [this](const Notification &) { ++m_posted; });
    }
    void cleanup() { NotificationCenter::defaultCenter().removeObserver(this); }

    void nmeaFixReachesCurrentCoordinate()
    {
        // The nmea plugin replays the recorded file as if it were a live receiver.
        auto source = PositioningLocationSource::create(
            QStringLiteral("nmea"),
            { { QStringLiteral("nmea.source"), TestSupport::dataPath(QStringLiteral("location/data/sydney.nmea")) } },
            LocationSource::Accuracy::Best);
        QVERIFY(source);
        LocationGuru guru(std::move(source));
        guru.setNotifyWhenLocationUpdates(true);
        // The file's last fix is Sydney, -33.8688 151.2093.
        QTRY_VERIFY(qAbs(guru.currentCoordinate().latitude() + 33.8688) < 1e-4);
        QVERIFY(qAbs(guru.currentCoordinate().longitude() - 151.2093) < 1e-4);
        // The file may hold several fixes, so only at least one post is required.
        QVERIFY(m_posted >= 1);
        QVERIFY(guru.isTracking());
    }

    // Forms and windows ask for a fix again and again: the desktop's location service is started
    // once and kept, so that it does not complain of being started while it runs.
    void startingAgainLeavesTheServiceAlone()
    {
        auto source = PositioningLocationSource::create(QStringLiteral("geoclue2"),
            { { QStringLiteral("desktopId"), QStringLiteral("com.vestrel.Larkway") } }, LocationSource::Accuracy::Best);
        if (!source)
            QSKIP("no geoclue2 positioning plugin");
        // Any warning containing "Already running" now fails the test; the wait lets the event
        // loop run so that the service may be active before the third start.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Already running")));
        source->startUpdates();
        source->startUpdates();
        QTest::qWait(20);
        source->startUpdates();
    }

    void newestFixOfACallbackWinsAndPostsOnce()
    {
        auto [guru, source] = make();
        // A guru with undetermined access starts its source once as it is built.
        QCOMPARE(source->starts, 1);
        // An empty batch keeps the default coordinate (0, 0) and posts nothing.
        source->fix({});
        QCOMPARE(guru->currentCoordinate(), QGeoCoordinate(0, 0));
        QCOMPARE(m_posted, 0);

        // Only the last fix of a batch counts: of (1,2), (3,4) and (5,6) the guru keeps (5,6).
        source->fix({ { 1, 2 }, { 3, 4 }, { 5, 6 } });
        QCOMPARE(guru->currentCoordinate(), QGeoCoordinate(5, 6));
        QCOMPARE(m_posted, 0); // notifying is off

        guru->setNotifyWhenLocationUpdates(true);
        // With notifying on, each non-empty batch posts once, even a repeat of the same place, so
        // these two batches make m_posted 2.
        source->fix({ { 1, 2 }, { 3, 4 }, { 7, 8 } });
        source->fix({ { 7, 8 } }); // posts although nothing moved
        QCOMPARE(guru->currentCoordinate(), QGeoCoordinate(7, 8));
        QCOMPARE(m_posted, 2);
    }

    void failures_data()
    {
        QTest::addColumn<LocationSource::Failure>("failure");
        QTest::addColumn<bool>("keepsTracking");
        // A transient failure keeps the source running; denied and closed stop tracking.
        QTest::newRow("late fix") << LocationSource::Failure::Transient << true;
        QTest::newRow("access denied") << LocationSource::Failure::Denied << false;
        QTest::newRow("source closed") << LocationSource::Failure::Closed << false;
    }
    void failures()
    {
        QFETCH(LocationSource::Failure, failure);
        QFETCH(bool, keepsTracking);
        auto [guru, source] = make(LocationSource::Authorization::Authorized);
        guru->setNotifyWhenLocationUpdates(true);
        // This fix posts once before the failure, and its coordinate must survive the failure.
        source->fix({ { 48.85, 2.35 } });
        Q_EMIT source->failed(failure);
        QCOMPARE(guru->isTracking(), keepsTracking);
        QCOMPARE(guru->currentCoordinate(), QGeoCoordinate(48.85, 2.35));
        if (keepsTracking) {
            QVERIFY(source->running);
            source->fix({ { 48.86, 2.36 } });
            QCOMPARE(guru->currentCoordinate(), QGeoCoordinate(48.86, 2.36));
            // Two posts: the fix before the failure and the one after it.
            QCOMPARE(m_posted, 2);
        } else {
            // On a fatal failure the guru may destroy the source, so a null pointer also passes.
            QVERIFY(!source || !source->running);
            QCOMPARE(m_posted, 1);
        }
    }

    void accessChanges()
    {
        auto [guru, source] = make();
        source->fix({ { 10, 20 } });
        // Undetermined access: every read restarts updates so the system may ask again.
        QCOMPARE(source->starts, 1);
        guru->currentCoordinate();
        guru->currentCoordinate();
        // One start at construction plus one for each of the two reads makes 3; the change event
        // itself adds a fourth, and once access is authorized a read starts nothing.
        QCOMPARE(source->starts, 3);
        source->changeAuthorization(LocationSource::Authorization::NotDetermined);
        QCOMPARE(source->starts, 4);
        source->changeAuthorization(LocationSource::Authorization::Authorized);
        guru->currentCoordinate();
        QCOMPARE(source->starts, 4);

        // Losing access stops tracking but keeps the last known place.
        source->changeAuthorization(LocationSource::Authorization::Denied);
        QVERIFY(!guru->isTracking());
        QCOMPARE(guru->currentCoordinate(), QGeoCoordinate(10, 20));
    }

    void noTrackingWithoutServicesOrAccess_data()
    {
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<LocationSource::Authorization>("authorization");
        QTest::newRow("services off") << false << LocationSource::Authorization::NotDetermined;
        QTest::newRow("restricted") << true << LocationSource::Authorization::Restricted;
        QTest::newRow("denied") << true << LocationSource::Authorization::Denied;
    }
    // A null source stands for location services being off; with restricted or denied access the
    // source is never started, and a fix it sends is not heard.
    void noTrackingWithoutServicesOrAccess()
    {
        QFETCH(bool, hasSource);
        QFETCH(LocationSource::Authorization, authorization);
        auto source = std::make_unique<ScriptedSource>(authorization);
        QPointer<ScriptedSource> pointer = source.get();
        // Without the move the test still owns the source, so the pointer stays valid and the same
        // checks apply.
        LocationGuru guru(hasSource ? std::move(source) : nullptr);
        guru.setNotifyWhenLocationUpdates(true);
        QVERIFY(!guru.isTracking());
        if (pointer) {
            QCOMPARE(pointer->starts, 0);
            pointer->fix({ { 1, 1 } }); // not listened to
        }
        QCOMPARE(guru.currentCoordinate(), QGeoCoordinate(0, 0));
        QCOMPARE(m_posted, 0);
    }
};

// The tests need an event loop but no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(tst_LocationGuru)
#include "tst_LocationGuru.moc"
