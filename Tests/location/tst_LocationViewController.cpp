// SPDX-License-Identifier: MIT
#include "location/widgets/LocationBorderView.h"
#include "location/widgets/LocationCollectionView.h"
#include "location/widgets/LocationCollectionViewItem.h"
#include "location/widgets/LocationHeaderViewController.h"
#include "location/widgets/LocationSeparatorLineView.h"
#include "location/widgets/LocationTextField.h"
#include "location/widgets/LocationView.h"
#include "location/widgets/LocationViewController.h"
#include "location/widgets/LocationViewControllerDelegate.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Popover.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"
#include "support/GeocoderOutage.h"
#include "support/LocationPickerServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

Q_DECLARE_METATYPE(HttpTestServer::Answer)

namespace {

class RecordingHost : public LocationViewControllerDelegate
{
public:
    void locationViewControllerChangedToLocation(LocationViewController *, const QGeoCoordinate &location) override
    {
        reports.append(location);
    }
    QList<QGeoCoordinate> reports;
};

using Type = LocationViewController::LocationType;

QList<Type> rowTypes(const LocationViewController &picker)
{
    QList<Type> types;
    for (const auto &row : picker.locationRows())
        types << row->type;
    return types;
}

Placemark placeAt(const QGeoCoordinate &location, const QString &street)
{
    Placemark placemark;
    placemark.location = location;
    placemark.addressDictionary = QVariantMap {
        { "Street", street }, { "City", "Portree" }, { "FormattedAddressLines", QStringList { street, "Portree" } } };
    return placemark;
}

void postPlacemark(const Placemark &placemark, const QGeoCoordinate &location)
{
    NotificationCenter::defaultCenter().post(
        GeocoderGuruNotifications::PlacemarkFound, nullptr,
        { { GeocoderGuruUserInfoKeys::Placemark, QVariant::fromValue(placemark) },
          { GeocoderGuruUserInfoKeys::Location, QVariant::fromValue(location) } });
}

const QGeoCoordinate portree(57.4125, -6.1964);

}

class tst_LocationViewController : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocationPickerServices> m_world;
    RecordingHost m_host;

    std::unique_ptr<LocationViewController> open(double latitude, double longitude)
    {
        auto picker = std::make_unique<LocationViewController>(m_world->services());
        picker->setAssignedLatitude(latitude);
        picker->setAssignedLongitude(longitude);
        picker->setDelegate(&m_host);
        picker->resize(360, 520);
        picker->show();
        return picker;
    }

    static void search(LocationViewController &picker, const QString &query)
    {
        picker.searchTextField()->setText(query);
        QTest::keyClick(picker.searchTextField(), Qt::Key_Return);
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<LocationPickerServices>();
        m_host.reports.clear();
    }
    void cleanup()
    {
        m_world.reset();
        Clock::shared().unfreeze();
    }

    // Where the map opens and what the rows and the header say, with and without a place and a fix.
    void opening_data()
    {
        QTest::addColumn<QGeoCoordinate>("assigned");
        QTest::addColumn<QGeoCoordinate>("fix"); // (0, 0): none
        QTest::addColumn<QGeoCoordinate>("center");
        QTest::addColumn<int>("pins");
        QTest::addColumn<QString>("name");
        const QGeoCoordinate none(0, 0);
        const QGeoCoordinate home(37.3175, -122.04194444444444);
        const QGeoCoordinate fix(51.5, -0.12);
        QTest::newRow("no place, no fix") << none << none << home << 0 << "No location specified";
        QTest::newRow("no place, a fix") << none << fix << fix << 0 << "No location specified";
        QTest::newRow("on the prime meridian") << QGeoCoordinate(48.5, 0) << fix << QGeoCoordinate(48.5, 0) << 0
                                               << "No location specified";
        QTest::newRow("a place") << portree << fix << portree << 1 << coordinateString(portree);
    }
    void opening()
    {
        QFETCH(QGeoCoordinate, assigned);
        QFETCH(QGeoCoordinate, fix);
        QFETCH(QGeoCoordinate, center);
        QFETCH(int, pins);
        QFETCH(QString, name);
        if (fix.latitude() != 0)
            m_world->locationSource->fix(fix.latitude(), fix.longitude());
        auto picker = open(assigned.latitude(), assigned.longitude());

        MapView *map = picker->mapView();
        QCOMPARE(map->centerCoordinate(), center);
        QCOMPARE(map->annotations().size(), pins);
        QVERIFY(map->showsUserLocation());
        // 1,000 m each way fit into the map, and no more than that along its shorter side.
        const MapRegion region = map->region();
        const double northSouth = region.latitudeDelta * 111195;
        const double eastWest = region.longitudeDelta * 111195 * std::cos(qDegreesToRadians(center.latitude()));
        QVERIFY2(northSouth >= 999 && eastWest >= 999, qPrintable(QString("%1 x %2").arg(northSouth).arg(eastWest)));
        QVERIFY(std::min(northSouth, eastWest) < 1010);

        QCOMPARE(rowTexts(*picker), (QStringList { "Original location: " + name, "Current location: Unavailable",
                                                   "Remove location " }));
        QCOMPARE(picker->collectionView()->selectionIndexes(), QList<int> { 0 });
        QCOMPARE(picker->locationHeaderViewController()->locationTextField()->text(), name);
        QCOMPARE(picker->locationHeaderViewController()->addressTextField()->text(), QString());
        QVERIFY(m_host.reports.isEmpty());

        // The fixed part of each row is bold, what follows it regular.
        const AttributedString assignedText = *picker->locationRows()[0]->descriptionWithStyle;
        QCOMPARE(assignedText.attributesAt(0).fontWeight(), int(QFont::Bold));
        QCOMPARE(assignedText.attributesAt(assignedText.length() - 1).fontWeight(), int(QFont::Normal));
        const AttributedString removeText = *picker->locationRows()[2]->descriptionWithStyle;
        QCOMPARE(removeText.attributesAt(removeText.length() - 1).fontWeight(), int(QFont::Bold));
    }

    void styledDescriptionStylesTheFirstOccurrence()
    {
        const AttributedString text = LocationViewController::styledDescription("Current location: %@", "location");
        QCOMPARE(text.string(), QStringLiteral("Current location: location"));
        QCOMPARE(text.attributesAt(8).fontWeight(), int(QFont::Normal)); // "location" inside the fixed part
        QCOMPARE(text.attributesAt(text.length() - 1).fontWeight(), int(QFont::Bold));
    }

    // What each fixed row sends, and what it does to the pin.
    void choosingRows()
    {
        auto picker = open(portree.latitude(), portree.longitude());
        LocationCollectionView *rows = picker->collectionView();
        rows->chooseItem(2); // Remove
        QCOMPARE(m_host.reports, QList<QGeoCoordinate> { QGeoCoordinate(0, 0) });
        QVERIFY(picker->mapView()->annotations().isEmpty());
        QCOMPARE(picker->locationHeaderViewController()->locationTextField()->text(),
                 QStringLiteral("The location has been removed"));
        rows->chooseItem(1); // Current, before any fix
        QCOMPARE(m_host.reports.last(), QGeoCoordinate(0, 0));
        QVERIFY(picker->mapView()->annotations().isEmpty());
        rows->chooseItem(0); // the entry's own place again
        QCOMPARE(m_host.reports.last(), portree);
        QCOMPARE(picker->mapView()->annotations(), QList<QGeoCoordinate> { portree });
        QCOMPARE(picker->mapView()->centerCoordinate(), portree);
        QCOMPARE(m_host.reports.size(), 3);

        // A user-location update moves the Current row's coordinate and sends nothing.
        m_world->locationSource->fix(57.5, -6.2);
        QCOMPARE(picker->locationRows()[1]->latitude, 57.5);
        rows->chooseItem(1);
        QCOMPARE(m_host.reports.last(), QGeoCoordinate(57.5, -6.2));
        QCOMPARE(m_host.reports.size(), 4);
    }

    // A placemark refreshes a fixed row only strictly nearer than 10.0 m, and never one at (0, 0).
    void placemarkRefreshesNearRows()
    {
        auto picker = open(portree.latitude(), portree.longitude());
        QGeoCoordinate tenMetres = portree.atDistanceAndAzimuth(10.0, 90);
        while (portree.distanceTo(tenMetres) < 10.0)
            tenMetres.setLongitude(tenMetres.longitude() + 1e-9);
        postPlacemark(placeAt(tenMetres, "Far Lane"), tenMetres);
        QCOMPARE(rowTexts(*picker)[0], "Original location: " + coordinateString(portree));

        const QGeoCoordinate near = portree.atDistanceAndAzimuth(9.9, 90);
        postPlacemark(placeAt(near, "Somerled Square"), near);
        QCOMPARE(rowTexts(*picker)[0], QStringLiteral("Original location: Somerled Square, Portree"));
        QCOMPARE(picker->locationHeaderViewController()->locationTextField()->text(), QStringLiteral("Somerled Square"));
        QCOMPARE(picker->locationHeaderViewController()->addressTextField()->text(),
                 QStringLiteral("Somerled Square, Portree"));
        QCOMPARE(picker->collectionView()->selectionIndexes(), QList<int> { 0 });

        // The Current row with no fix lies at (0, 0): a place there refreshes nothing.
        postPlacemark(placeAt(QGeoCoordinate(0, 0), "Null Island"), QGeoCoordinate(0, 0));
        QCOMPARE(rowTexts(*picker)[1], QStringLiteral("Current location: Unavailable"));
        // A notification without a placemark is ignored.
        NotificationCenter::defaultCenter().post(GeocoderGuruNotifications::PlacemarkFound, nullptr,
                                                 { { GeocoderGuruUserInfoKeys::Location, QVariant::fromValue(near) } });
        QVERIFY(m_host.reports.isEmpty());
    }

    // A search lists its places after the fixed rows; none ends in one "No search results" row, a failure
    // and an oversized answer in one row that says so; a second search replaces the first. Nothing is sent.
    void searching_data()
    {
        QTest::addColumn<HttpTestServer::Answer>("answer");
        QTest::addColumn<QStringList>("rows");
        const QStringList fixed { "Original location: No location specified", "Current location: Unavailable",
                                  "Remove location " };
        QTest::newRow("results") << HttpTestServer::Answer { 200, LocationPickerServices::searchAnswer(
                                                                      { { "Café Arriba", 57.41, -6.19 },
                                                                        { "", 57.42, -6.2 } }) }
                                 << fixed + QStringList { "", "Café Arriba, Harbour Street, Portree, Scotland",
                                                          "Harbour Street, Portree, Scotland" };
        QTest::newRow("none") << HttpTestServer::Answer { 200, "[]" } << fixed + QStringList { "", "No search results" };
        QTest::newRow("failed") << HttpTestServer::Answer { 500, "oops", "text/plain", {} }
                                << fixed + QStringList { "", "The search could not be made" };
        QTest::newRow("oversized") << HttpTestServer::Answer { 200, "[" + QByteArray(3 * 1024 * 1024, ' ') + "]" }
                                   << fixed + QStringList { "", "The search could not be made" };
    }
    void searching()
    {
        QFETCH(HttpTestServer::Answer, answer);
        QFETCH(QStringList, rows);
        auto picker = open(0, 0);
        m_world->server.queueAnswer("/search", { 200, LocationPickerServices::searchAnswer({ { "First", 57.3, -6.1 },
                                                                                               { "Second", 57.31, -6.1 },
                                                                                               { "Third", 57.32, -6.1 } }) });
        m_world->server.queueAnswer("/search", answer);
        search(*picker, "first");
        QTRY_COMPARE(picker->locationRows().size(), 7);
        search(*picker, "second");
        QTRY_VERIFY(!picker->isSearching());
        QCOMPARE(rowTexts(*picker), rows);
        QCOMPARE(picker->collectionView()->selectionIndexes(), QList<int> { 0 });
        QVERIFY(m_host.reports.isEmpty());
        QVERIFY(picker->collectionView()->item(3)->view()->separatorLineView());
    }

    // A click on the separator or on "No search results" keeps the selection and sends nothing; a
    // recorded selection whose row a later search replaced counts as none.
    void unselectableRowsKeepTheSelection()
    {
        auto picker = open(0, 0);
        m_world->server.setAnswer("/search", { 200, "[]" });
        search(*picker, "nowhere");
        QTRY_COMPARE(picker->locationRows().size(), 5);
        LocationCollectionView *rows = picker->collectionView();
        rows->chooseItem(2);
        for (int index : { 3, 4 }) {
            QTest::mouseClick(rows->item(index)->view(), Qt::LeftButton);
            QCOMPARE(rows->selectionIndexes(), QList<int> { 2 });
        }
        QCOMPARE(m_host.reports.size(), 1);

        m_world->server.setAnswer("/search", { 200, LocationPickerServices::searchAnswer({ { "Pier", 57.41, -6.19 } }) });
        search(*picker, "pier");
        QTRY_COMPARE(rowTexts(*picker).value(4), QStringLiteral("Pier, Harbour Street, Portree, Scotland"));
        rows->chooseItem(4);
        QCOMPARE(m_host.reports.size(), 2);
        m_world->server.setAnswer("/search", { 200, LocationPickerServices::searchAnswer({ { "Quay", 57.4, -6.18 } }) });
        search(*picker, "quay");
        QTRY_COMPARE(rowTexts(*picker).value(4), QStringLiteral("Quay, Harbour Street, Portree, Scotland"));
        QVERIFY(rows->selectionIndexes().isEmpty());
        QTest::mouseClick(rows->item(3)->view(), Qt::LeftButton);
        QVERIFY(rows->selectionIndexes().isEmpty());
        QCOMPARE(m_host.reports.size(), 2);
    }

    // Clearing the query with a result selected selects the entry's row again; the header, the pin and
    // the host keep the result. With a fixed row selected it only removes the search rows.
    void clearingTheSearch()
    {
        auto picker = open(portree.latitude(), portree.longitude());
        m_world->server.setAnswer("/search", { 200, LocationPickerServices::searchAnswer({ { "Pier", 57.41, -6.19 } }) });
        search(*picker, "pier");
        QTRY_COMPARE(picker->locationRows().size(), 5);
        picker->collectionView()->chooseItem(4);
        QCOMPARE(m_host.reports, QList<QGeoCoordinate> { QGeoCoordinate(57.41, -6.19) });
        picker->searchTextField()->clear();
        QCOMPARE(rowTypes(*picker), (QList<Type> { Type::Assigned, Type::Current, Type::Remove }));
        QCOMPARE(picker->collectionView()->selectionIndexes(), QList<int> { 0 });
        QCOMPARE(picker->locationHeaderViewController()->locationTextField()->text(), QStringLiteral("Pier"));
        QCOMPARE(picker->mapView()->annotations(), QList<QGeoCoordinate> { QGeoCoordinate(57.41, -6.19) });
        QCOMPARE(m_host.reports.size(), 1);

        search(*picker, "pier");
        QTRY_COMPARE(picker->locationRows().size(), 5);
        picker->collectionView()->chooseItem(2);
        picker->searchTextField()->clear();
        QCOMPARE(picker->collectionView()->selectionIndexes(), QList<int> { 2 });
        QCOMPARE(m_host.reports.size(), 2);
    }

    // Dragging the pin of a search result moves the row there and sends the new place; the place
    // name that follows refreshes the row.
    void draggingTheResultsPin()
    {
        auto picker = open(0, 0);
        m_world->server.setAnswer("/search", { 200, LocationPickerServices::searchAnswer({ { "Pier", 57.41, -6.19 } }) });
        search(*picker, "pier");
        QTRY_COMPARE(picker->locationRows().size(), 5);
        picker->collectionView()->chooseItem(4);
        MapView *map = picker->mapView();
        QTRY_VERIFY((map->pointForCoordinate(map->annotations().first()) - QRectF(map->rect()).center()).manhattanLength() < 2);
        const QPoint head = map->pointForCoordinate(map->annotations().first()).toPoint() - QPoint(0, 22);
        QTest::mousePress(map, Qt::LeftButton, {}, head);
        QTest::mouseMove(map, head + QPoint(20, 10));
        QTest::mouseMove(map, head + QPoint(40, 30));
        QTest::mouseRelease(map, Qt::LeftButton, {}, head + QPoint(40, 30));
        const auto row = picker->locationRows()[4];
        QVERIFY(row->pinManuallyMoved);
        const QGeoCoordinate moved(row->latitude, row->longitude);
        QVERIFY(moved.distanceTo(QGeoCoordinate(57.41, -6.19)) > 20);
        QCOMPARE(m_host.reports.size(), 2);
        QCOMPARE(m_host.reports.last(), moved);
        QCOMPARE(map->annotations(), QList<QGeoCoordinate> { moved });

        QTRY_COMPARE(m_world->geocodingProvider.waiting(), qsizetype(1)); // the new place is looked up
        m_world->geocodingProvider.answerAll({ { "Street", "Quay Brae" }, { "City", "Portree" },
                                               { "FormattedAddressLines", QStringList { "Quay Brae", "Portree" } } });
        QCOMPARE(rowTexts(*picker)[4], QStringLiteral("Quay Brae, Portree"));
        QCOMPARE(picker->locationHeaderViewController()->locationTextField()->text(), QStringLiteral("Quay Brae"));
        QCOMPARE(m_host.reports.size(), 2);

        // With no row selected a drag changes nothing.
        picker->collectionView()->deselectAll();
        const QPoint pin = map->pointForCoordinate(map->annotations().first()).toPoint() - QPoint(0, 22);
        QTest::mousePress(map, Qt::LeftButton, {}, pin);
        QTest::mouseMove(map, pin + QPoint(30, 0));
        QTest::mouseRelease(map, Qt::LeftButton, {}, pin + QPoint(30, 0));
        QCOMPARE(m_host.reports.size(), 2);
        QCOMPARE(row->latitude, moved.latitude());
    }

    // Where the service names no place, a fix every second asks it once for the run; a place search
    // shares the service's pace of one request a second.
    void placeWithoutANameIsAskedOnce()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
        m_world->search->setMinimumInterval(1000);
        m_world->geocoder = std::make_unique<GeocoderGuru>(m_world->search.get());
        m_world->server.setAnswer("/reverse", { 200, R"({"error":"Unable to geocode"})" });
        const auto asked = [this](const QString &path) {
            const auto requests = m_world->server.requests();
            return std::count_if(requests.begin(), requests.end(),
                [&path](const HttpTestServer::Request &request) { return request.path == path; });
        };
        const QGeoCoordinate sea(57.3, -6.6);
        m_world->locationSource->fix(sea.latitude(), sea.longitude());
        auto picker = open(0, 0);
        QVERIFY(m_world->server.waitForRequests(1, 60000));
        QTRY_VERIFY(!m_world->geocoder->isGeocoding());
        QCOMPARE(asked("/reverse"), 1);

        // What the client has sent, not what the server has read yet: a request out is not seen there at once.
        const quint64 sent = m_world->search->requestsSent();
        search(*picker, "harbour");
        QCOMPARE(m_world->search->requestsSent(), sent);
        Clock::shared().advance(999);
        QCOMPARE(m_world->search->requestsSent(), sent);
        Clock::shared().advance(1);
        QCOMPARE(m_world->search->requestsSent(), sent + 1);
        QTRY_VERIFY(!picker->isSearching());
        QCOMPARE(asked("/search"), 1);

        for (int second = 0; second < 120; ++second) {
            Clock::shared().advance(1000);
            const QGeoCoordinate here = sea.atDistanceAndAzimuth(second % 9, second * 37);
            m_world->locationSource->fix(here.latitude(), here.longitude());
            QTRY_VERIFY(!m_world->geocoder->isGeocoding());
        }
        QCOMPARE(asked("/reverse"), 1);
        QCOMPARE(picker->locationRows()[1]->latitude, sea.atDistanceAndAzimuth(119 % 9, 119 * 37).latitude());
    }

    // The place service down for an hour while a fix comes every second, then back: the current place
    // waits once, the service is asked at most once a second, and the place is announced once when it
    // answers again, no step of the window's thread (by its CPU time) holding the picker for 100 ms.
    void serviceBackAfterAnHourOfFixes()
    {
        GeocoderOutage outage;
        m_world->geocoder = std::make_unique<GeocoderGuru>(&outage.provider());
        auto picker = open(0, 0);
        const QGeoCoordinate harbour(57.41, -6.19);
        const auto fix
            = [this](const QGeoCoordinate &here) { m_world->locationSource->fix(here.latitude(), here.longitude()); };
        const QString fault = outage.faultOfAnHour(harbour, *m_world->geocoder, fix);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(rowTexts(*picker)[1], QStringLiteral("Current location: Harbour Inn, Quay Street, Portree"));
        picker.reset();
        m_world->geocoder.reset();
    }

    // A drive through an outage, on an entry with a place: a fix a second, each 50 m on, the service
    // down for five minutes. Only the entry's place and where the car is wait; within a second of the
    // service's first answer both are named, and from then on every fix is named before the next.
    void drivingThroughAnOutage()
    {
        GeocoderOutage outage;
        m_world->geocoder = std::make_unique<GeocoderGuru>(&outage.provider());
        GeocoderGuru &geocoder = *m_world->geocoder;
        auto picker = open(portree.latitude(), portree.longitude());
        const auto fix
            = [this](const QGeoCoordinate &here) { m_world->locationSource->fix(here.latitude(), here.longitude()); };
        const auto entryNamed = [&] { return rowTexts(*picker)[0].contains(GeocoderOutage::nameAt(portree)); };
        const auto carNamed = [&] { return rowTexts(*picker)[1].contains(GeocoderOutage::nameAt(outage.car())); };
        QVERIFY(outage.drive(300, geocoder, fix));
        QVERIFY2(outage.longestQueue() <= 2, qPrintable(QString::number(outage.longestQueue())));

        outage.recover();
        QVERIFY(outage.driveUntil(
            int(GeocoderGuru::maxBackoff / 1000) + 1, geocoder, fix, [&] { return outage.announcements() > 0; }));
        QVERIFY((entryNamed() && carNamed()) || outage.driveUntil(1, geocoder, fix, [&] { return carNamed(); }));
        QVERIFY(entryNamed());
        for (int second = 0; second < 10; ++second) {
            QVERIFY(outage.drive(1, geocoder, fix));
            QVERIFY2(carNamed(), qPrintable(rowTexts(*picker)[1]));
        }
        QVERIFY(std::all_of(outage.answerLags().begin(), outage.answerLags().end(), [](int lag) { return lag <= 1; }));
        QCOMPARE(outage.longestQueue(), 2);
        QVERIFY(outage.steps.longest().cpuNs < 100'000'000);
        picker.reset();
        m_world->geocoder.reset();
    }

    // A search still out when the picker goes is cancelled; its answer touches nothing.
    void closingDuringASlowSearch()
    {
        auto picker = open(0, 0);
        m_world->server.setAnswer("/search", { 200, LocationPickerServices::searchAnswer({ { "Pier", 57.41, -6.19 } }),
                                               "application/json", {}, 300 });
        search(*picker, "pier");
        QVERIFY(m_world->server.waitForRequests(1));
        QVERIFY(picker->isSearching());
        picker.reset();
        QTest::qWait(500);
        QVERIFY(m_host.reports.isEmpty());
    }

    // The second opening in the same run shows the tiles of the first without asking for them.
    void tilesAreAskedOncePerRun()
    {
        auto picker = open(portree.latitude(), portree.longitude());
        const QList<MapTileKey> visible = picker->mapView()->visibleTiles();
        QVERIFY(!visible.isEmpty());
        QTRY_VERIFY(std::all_of(visible.begin(), visible.end(),
                                [this](const MapTileKey &key) { return m_world->tiles->contains(key); }));
        const qsizetype asked = m_world->tileRequests().size();
        QCOMPARE(asked, visible.size());
        picker.reset();
        picker = open(portree.latitude(), portree.longitude());
        QTest::qWait(100);
        QCOMPARE(m_world->tileRequests().size(), asked);
    }

    // The picker in its popover over an entry's window after a search, a result chosen: tiles drawn,
    // the result's row filled, the popover grey. With LARKWAY_SCREENSHOT set (a real display) the
    // screen is kept as a picture there.
    void inAPopoverOverAHostWindow()
    {
        QMainWindow host;
        host.setWindowTitle(QStringLiteral("Larkway"));
        auto *entry = new QTextEdit(&host);
        entry->setPlainText(QStringLiteral("Walked down to the harbour before the ferry came in."));
        host.setCentralWidget(entry);
        auto *anchor = new QToolButton(&host);
        anchor->setText(QStringLiteral("57°24'45\"N 6°11'47\"W"));
        host.addToolBar(QStringLiteral("Entry"))->addWidget(anchor);
        host.setGeometry(40, 40, 1000, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        auto *picker = new LocationViewController(m_world->services());
        picker->setAssignedLatitude(portree.latitude());
        picker->setAssignedLongitude(portree.longitude());
        picker->setDelegate(&m_host);
        auto *popover = new Popover(&host);
        popover->setContentWidget(picker);
        m_world->server.setAnswer("/search", { 200, LocationPickerServices::searchAnswer({ { "Café Arriba", 57.4133, -6.1950 },
                                                                                            { "Portree Harbour", 57.4117, -6.1925 },
                                                                                            { "Aros Centre", 57.4075, -6.1990 } }) });
        popover->showRelativeTo(anchor->rect(), anchor, Popover::Edge::Below);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QCOMPARE(picker->locationRows().size(), 3);
        search(*picker, QStringLiteral("harbour"));
        QTRY_COMPARE(picker->locationRows().size(), 7);
        picker->collectionView()->chooseItem(5);
        MapView *map = picker->mapView();
        const auto allTilesHeld = [&] {
            const QList<MapTileKey> visible = map->visibleTiles();
            return std::all_of(visible.begin(), visible.end(),
                               [this](const MapTileKey &key) { return m_world->tiles->contains(key); });
        };
        QTRY_VERIFY(allTilesHeld());
        QTest::qWait(500); // the map's move to the result
        const QString path = qEnvironmentVariable("LARKWAY_SCREENSHOT");
        if (!path.isEmpty())
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(path));

        const QImage shot = popover->grab().toImage();
        const auto pixel = [&](QWidget *widget, QPoint at) {
            return shot.pixelColor(widget->mapTo(popover, at) * shot.devicePixelRatio()).name();
        };
        QCOMPARE(pixel(picker->collectionView()->item(5)->view(), QPoint(3, 10)), StandardColors::lightTeal().name());
        const QString tile = pixel(map, QPoint(20, map->height() - 40));
        QVERIFY2(tile == "#cfe8c8" || tile == "#b8d8ae", qPrintable(tile));
        QCOMPARE(pixel(picker, QPoint(2, map->height() + 3)), StandardColors::gray90().name());
        QCOMPARE(picker->locationHeaderViewController()->locationTextField()->text(), QStringLiteral("Portree Harbour"));
        QCOMPARE(m_host.reports, QList<QGeoCoordinate> { QGeoCoordinate(57.4117, -6.1925) });

        // Closing the popover releases the picker.
        QPointer<LocationViewController> released(picker);
        QTest::keyClick(popover, Qt::Key_Escape);
        QTRY_VERIFY(!popover->isVisible());
        popover->deleteLater();
        QTRY_VERIFY(!released);
    }

    // A selected row is filled light teal, teal while the rows have the keyboard focus; its text is
    // white. Selecting again and again leaves one fill; a separator shows one line.
    void rowViews()
    {
        QWidget window;
        auto *rows = new LocationCollectionView(&window);
        auto *other = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(rows);
        layout->addWidget(other);
        LocationView view(rows->widget());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        for (int i = 0; i < 3; ++i) {
            view.setSelected(true);
            view.setSelected(false);
            view.setSelected(true);
        }
        QCOMPARE(view.findChildren<LocationBorderView *>().size(), 1);
        QCOMPARE(view.borderView()->borderColor(), StandardColors::lightTeal());
        QCOMPARE(view.descriptionTextField()->textColor(), QColor(Qt::white));
        rows->setFocus();
        view.updateLayer();
        QCOMPARE(view.borderView()->borderColor(), StandardColors::teal());
        view.setSelected(false);
        QVERIFY(!view.borderView());
        QCOMPARE(view.descriptionTextField()->textColor(), QColor(Qt::black));

        view.setIsSeparator(true);
        view.setIsSeparator(true);
        QCOMPARE(view.findChildren<LocationSeparatorLineView *>().size(), 1);
        view.setIsSeparator(false);
        QVERIFY(!view.separatorLineView());
    }
};

QTEST_MAIN(tst_LocationViewController)
#include "tst_LocationViewController.moc"
