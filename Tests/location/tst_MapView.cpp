// SPDX-License-Identifier: MIT
#include "location/MapTileLoader.h"
#include "location/WebMercator.h"
#include "location/widgets/MapView.h"
#include "platform/Clock.h"
#include "support/LocationPickerServices.h"

#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

// Each test works on a fresh LocationPickerServices made in init and dropped in cleanup, so tile
// requests, server records and the loader's queue never carry over from one test to the next.
class tst_MapView : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocationPickerServices> m_world;

    // Wires a new map to the current world's tile loader and location service, so it may only be
    // called between init and cleanup. The default 640 x 480 size puts the view's centre at (320,
    // 240), which pinsAreDragged relies on.
    std::unique_ptr<MapView> makeMap(QSize size = { 640, 480 })
    {
        auto map = std::make_unique<MapView>();
        map->setTileLoader(m_world->tiles.get());
        map->setLocationService(m_world->location.get());
        map->resize(size);
        return map;
    }

    // Presses at from, moves in steps equal parts, runs eachStep after every move while the button
    // is still held, then releases at from + by.
    static void drag(MapView *map, QPoint from, QPoint by, int steps, const std::function<void()> &eachStep = {})
    {
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing keeps rounding from adding up over the steps, and step i
            // == steps lands exactly on from + by. For example, with by (-2560, 300) and 256
            // steps, the first move goes by (-10, 1), since 300 / 256 rounds to 1.
            QTest::mouseMove(map, from + by * i / steps);
            if (eachStep)
                eachStep();
        }
        QTest::mouseRelease(map, Qt::LeftButton, {}, from + by);
    }

private Q_SLOTS:
    void init() { m_world = std::make_unique<LocationPickerServices>(); }
    void cleanup()
    {
        m_world.reset();
        // The shared clock outlives each test, so a test that froze it must not leave it frozen
        // for the next one.
        Clock::shared().unfreeze();
    }

    // While the map is dragged nothing is fetched; then the settled view's tiles, two at a time.
    void aLongDragFetchesOnlyTheSettledView()
    {
        // Tile answers are held back, so requests are still in flight long enough to be counted
        // while the view settles.
        m_world->setTileDelay(200);
        auto map = makeMap();
        map->setRegion(MapRegion::makeWithDistance(QGeoCoordinate(57.4125, -6.1964), 1000, 1000));
        map->show();
        QVERIFY(QTest::qWaitForWindowExposed(map.get()));
        // The tiles of the first view are kept so the drag's expected requests can leave them out.
        const QList<MapTileKey> first = map->visibleTiles();
        // Wait until every first tile has been asked for and answered, then clear the server's
        // record so only the drag's requests count below.
        QTRY_COMPARE(m_world->tileRequests().size(), first.size());
        QTRY_COMPARE(m_world->tiles->requestsInFlight(), 0);
        m_world->server.clearRequests();

        int mostInFlight = 0;
        // Drags 2560 px left and 300 px down in 256 moves. Each move records how many fetches are
        // running and checks that the map still reports an interaction.
        drag(map.get(), { 320, 240 }, { -2560, 300 }, 256, [&] {
            mostInFlight = std::max(mostInFlight, m_world->tiles->requestsInFlight());
            QVERIFY(map->isInteracting());
        });
        // Nothing was fetched during the drag. Right after release, no request has reached the
        // server yet, but exactly two are running and the rest wait in the loader's queue.
        QCOMPARE(mostInFlight, 0);
        QVERIFY(m_world->tileRequests().isEmpty());
        QCOMPARE(m_world->tiles->requestsInFlight(), 2);
        const QList<MapTileKey> settled = map->visibleTiles();
        // Wait until both the running fetches and the queue are empty before comparing what the
        // server saw.
        QTRY_COMPARE(m_world->tiles->requestsInFlight() + m_world->tiles->queuedTiles(), 0);
        const QStringList requests = m_world->tileRequests();
        const QSet<QString> asked(requests.begin(), requests.end());
        QSet<QString> expected;
        // Expected requests are the settled view's tiles that the first view did not already hold,
        // written as server paths zoom/x/y.
        for (const MapTileKey &key : settled) {
            if (!first.contains(key))
                expected.insert(QStringLiteral("/tiles/%1/%2/%3.png").arg(key.zoom).arg(key.x).arg(key.y));
        }
        QCOMPARE(asked, expected);
    }

    // Repaints never ask again for tiles that failed.
    void aFailingServerIsNotAskedOnRepaints()
    {
        // Every tile request fails with 503, so no tile ever loads.
        m_world->server.setHandler([](const HttpTestServer::Request &) {
            return std::optional(HttpTestServer::Answer { 503, "busy", "text/plain", {} });
        });
        auto map = makeMap();
        map->setRegion(MapRegion::makeWithDistance(QGeoCoordinate(48.85, 2.35), 1000, 1000));
        map->show();
        // Each visible tile is asked for once.
        QTRY_COMPARE(m_world->server.requests().size(), map->visibleTiles().size());
        QTRY_COMPARE(m_world->tiles->requestsInFlight(), 0);
        for (int i = 0; i < 10; ++i) {
            map->repaint();
            // Resizing to the same size makes the view settle again without changing which tiles
            // are visible.
            map->resize(map->size()); // settles again: nothing is due
        }
        QTest::qWait(100);
        // After the repaints and a short wait, the count is still one request per visible tile.
        QCOMPARE(m_world->server.requests().size(), map->visibleTiles().size());
        // Missing tiles are grey, with the attribution over them.
        const QImage shot = map->grab().toImage();
        // A corner pixel away from the attribution must show the grey drawn for a missing tile.
        QCOMPARE(shot.pixelColor(10, 10), QColor(0xd9, 0xd9, 0xd9));
    }

    // A map out of sight asks for nothing: the tiles that failed are asked again while it shows, not
    // once it is hidden (a closed picker) or gone.
    void aHiddenMapAsksForNothing()
    {
        // Freezing the clock means failed tiles become due again only when the test advances it.
        Clock::shared().freeze(QDateTime::currentDateTimeUtc());
        m_world->server.setHandler([](const HttpTestServer::Request &) {
            return std::optional(HttpTestServer::Answer { 503, "busy", "text/plain", {} });
        });
        auto map = makeMap();
        map->setRegion(MapRegion::makeWithDistance(QGeoCoordinate(60.39, 5.32), 1000, 1000));
        map->show();
        const qsizetype tiles = map->visibleTiles().size();
        const auto asked = [&] { return m_world->server.requests().size(); };
        QTRY_COMPARE(asked(), tiles);
        QTRY_COMPARE(m_world->tiles->requestsInFlight(), 0);
        // One retry delay makes every failed tile due, so the server sees a second full round.
        Clock::shared().advance(MapTileLoader::retryDelay);
        QTRY_COMPARE(asked(), 2 * tiles);
        QTRY_COMPARE(m_world->tiles->requestsInFlight(), 0);

        // Once the map is hidden, even three retry delays bring no request and leave nothing
        // queued for later.
        map->hide();
        Clock::shared().advance(3 * MapTileLoader::retryDelay);
        QTest::qWait(100);
        QCOMPARE(asked(), 2 * tiles);
        QCOMPARE(m_world->tiles->queuedTiles(), 0);

        // Shown again, it asks at once for what failed long ago; gone, never again.
        map->show();
        // Shown again, the map asks for the overdue tiles at once, without the clock being
        // advanced.
        QTRY_COMPARE(asked(), 3 * tiles);
        QTRY_COMPARE(m_world->tiles->requestsInFlight(), 0);
        // Destroying the map must stop all retries, so advancing the clock afterwards asks for
        // nothing.
        map.reset();
        Clock::shared().advance(3 * MapTileLoader::retryDelay);
        QTest::qWait(100);
        QCOMPARE(asked(), 3 * tiles);
    }

    // Columns wrap around the world, rows stop at its edges: no tile outside it is asked for.
    void tilesStayInsideTheWorld_data()
    {
        QTest::addColumn<QGeoCoordinate>("center");
        QTest::addColumn<double>("zoom");
        // Zoom 1 in a 1280 px wide view makes columns wrap. The other rows sit beside the
        // antimeridian and near a pole, where rows must stop.
        QTest::newRow("whole world, wide view") << QGeoCoordinate(10, 170) << 1.0;
        QTest::newRow("far north") << QGeoCoordinate(89.9, -179.99) << 6.0;
        QTest::newRow("far south") << QGeoCoordinate(-89.9, 179.99) << 6.0;
    }
    void tilesStayInsideTheWorld()
    {
        QFETCH(QGeoCoordinate, center);
        QFETCH(double, zoom);
        auto map = makeMap({ 1280, 800 });
        map->setZoomLevel(zoom);
        map->setCenterCoordinate(center);
        map->show();
        const QList<MapTileKey> tiles = map->visibleTiles();
        QVERIFY(!tiles.isEmpty());
        // Putting the keys into a set shows that wrapping never lists the same tile twice.
        QCOMPARE(QSet<MapTileKey>(tiles.begin(), tiles.end()).size(), tiles.size());
        // A failing key is printed as zoom/x/y.
        for (const MapTileKey &key : tiles)
            QVERIFY2(key.isValid(), qPrintable(QString("%1/%2/%3").arg(key.zoom).arg(key.x).arg(key.y)));
        // The server gets exactly one request per visible tile, so no extra request goes to a tile
        // outside the world.
        QTRY_COMPARE(m_world->tileRequests().size(), tiles.size());
        // The pole draws at the map's edge.
        const QPointF edge = map->pointForCoordinate(QGeoCoordinate(center.latitude() > 0 ? 90 : -90, center.longitude()));
        QVERIFY(qAbs(edge.y() - map->pointForCoordinate(QGeoCoordinate(center.latitude() > 0 ? 85.06 : -85.06,
                                                                        center.longitude())).y()) < 1);
        // Painting once exercises drawing at the world's edge for each row.
        map->grab();
    }

    // The wheel zooms about the pointer; the view is fetched once the wheel rests.
    void wheelZoomsAboutThePointer()
    {
        auto map = makeMap();
        map->setZoomLevel(12);
        map->setCenterCoordinate(QGeoCoordinate(57.4125, -6.1964));
        map->show();
        // Wait until the loader is idle, so any later request comes from the wheel.
        QTRY_COMPARE(m_world->tiles->requestsInFlight() + m_world->tiles->queuedTiles(), 0);
        const qsizetype before = m_world->tileRequests().size();
        const QPoint pointer(100, 100);
        const QGeoCoordinate under = map->coordinateForPoint(pointer);
        // Three notches of 120 each, with each notch adding one zoom level: 12 becomes 15.
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(pointer, map->mapToGlobal(pointer), {}, { 0, 120 }, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(map.get(), &wheel);
        }
        QCOMPARE(map->zoomLevel(), 15.0);
        // The coordinate under the pointer moves by less than 5 m, since distanceTo gives metres.
        // This shows the zoom turned about the pointer and not about the centre.
        QVERIFY(map->coordinateForPoint(pointer).distanceTo(under) < 5);
        // Right after the wheel, the map is still interacting and has asked for nothing new.
        QVERIFY(map->isInteracting());
        QCOMPARE(m_world->tileRequests().size(), before);
        QTRY_VERIFY(!map->isInteracting());
        // Once the wheel rests, new requests appear, and each of them is for zoom 15 only. No tile
        // of the zoom levels passed on the way is fetched.
        QTRY_VERIFY(m_world->tileRequests().size() > before);
        const QStringList requests = m_world->tileRequests().mid(before);
        QVERIFY(std::all_of(requests.begin(), requests.end(),
                            [](const QString &path) { return path.startsWith("/tiles/15/"); }));
    }

    // A pin follows the mouse and reports its drag; a click on it is no drag.
    void pinsAreDragged()
    {
        auto map = makeMap();
        map->setZoomLevel(16);
        map->setCenterCoordinate(QGeoCoordinate(57.4125, -6.1964));
        // The pin sits at the view's centre, (320, 240).
        map->addAnnotation(QGeoCoordinate(57.4125, -6.1964));
        map->show();
        QList<std::pair<MapView::DragState, MapView::DragState>> states;
        connect(map.get(), &MapView::annotationDragStateChanged, this,
                [&](int index, MapView::DragState state, MapView::DragState old) {
                    QCOMPARE(index, 0);
                    states.append({ state, old });
                });
        // Aims 22 px above the pin's coordinate, at the pin's head, where a press picks the pin
        // up.
        const QPoint head = map->pointForCoordinate(map->annotations().first()).toPoint() - QPoint(0, 22);
        QTest::mouseClick(map.get(), Qt::LeftButton, {}, head);
        // A click without movement must emit no drag state at all.
        QVERIFY(states.isEmpty());
        const QGeoCoordinate center = map->centerCoordinate();
        drag(map.get(), head, { 50, -40 }, 5);
        using S = MapView::DragState;
        // One drag gives exactly Starting, Dragging and Ending, each paired with the state it
        // left. Because the handler checks that the index is 0, only the first pin is reported.
        QCOMPARE(states, (QList<std::pair<S, S>> { { S::Starting, S::None }, { S::Dragging, S::Starting },
                                                   { S::Ending, S::Dragging } }));
        // Dragging the pin must not pan the map.
        QCOMPARE(map->centerCoordinate(), center); // the map stayed
        const QPointF tip = map->pointForCoordinate(map->annotations().first());
        // The tip ends at the centre plus the drag, (370, 200), within 1.5 px.
        QVERIFY((tip - QPointF(320 + 50, 240 - 40)).manhattanLength() < 1.5);
    }
};

// QTEST_MAIN creates the application object that the widgets under test need.
QTEST_MAIN(tst_MapView)
#include "tst_MapView.moc"
