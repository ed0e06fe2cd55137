// SPDX-License-Identifier: MIT
// The tile map at 1280 x 800: frames of a pan (1-pixel steps over 10 tiles) and of a 3-level wheel
// zoom, (a) with every tile in the memory cache, beside drawing the same decoded tiles alone, and
// (b) with the tiles fetched from a local server while the map pans: the longest main-thread step
// while they arrive and how long after the last answer the view is complete. Times in milliseconds.
#include "location/MapTileLoader.h"
#include "location/widgets/MapView.h"
#include "support/LocationPickerServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

namespace {

// Times every event the main thread handles, outermost calls only.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth++ > 0 || !measuring) {
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const QByteArray what = QByteArray(receiver->metaObject()->className()) + " event "
            + QByteArray::number(int(event->type()));
        const bool handled = QApplication::notify(receiver, event);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (ms > longestStep) {
            longestStep = ms;
            longestWhat = what;
        }
        --depth;
        return handled;
    }
    int depth = 0;
    bool measuring = false;
    double longestStep = 0;
    QByteArray longestWhat;
};

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size()))];
}

const QGeoCoordinate portree(57.4125, -6.1964);
constexpr int panSteps = 2560; // 10 tiles of 256 pixels at a whole zoom level

// One frame: the event that moves the map, then the paint.
// With events, the event loop runs between frames, as when tiles arrive during the pan.
QList<double> panFrames(MapView &map, bool events = false)
{
    QList<double> frames;
    const QPoint start(2600, 400); // off the view's right edge: the pan runs 2,560 pixels left
    QMouseEvent press(QEvent::MouseButtonPress, start, map.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&map, &press);
    for (int step = 1; step <= panSteps; ++step) {
        QElapsedTimer timer;
        timer.start();
        const QPointF exact(start.x() - step, start.y());
        QMouseEvent move(QEvent::MouseMove, exact, map.mapToGlobal(exact), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&map, &move);
        map.repaint();
        frames << timer.nsecsElapsed() / 1e6;
        if (events)
            QCoreApplication::processEvents();
    }
    const QPointF end(start.x() - panSteps, start.y());
    QMouseEvent release(QEvent::MouseButtonRelease, end, map.mapToGlobal(end), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&map, &release);
    return frames;
}

QList<double> zoomFrames(MapView &map)
{
    QList<double> frames;
    const QPoint pointer(640, 400);
    // Three levels in small wheel steps, as a trackpad sends them.
    for (int step = 0; step < 36; ++step) {
        QElapsedTimer timer;
        timer.start();
        QWheelEvent wheel(pointer, map.mapToGlobal(pointer), {}, { 0, 10 }, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&map, &wheel);
        map.repaint();
        frames << timer.nsecsElapsed() / 1e6;
    }
    return frames;
}

// The floor: a widget that only draws the same decoded tiles (those of the view), moved a pixel a
// frame, repainted as the map is.
class TilesAlone : public QWidget
{
public:
    QList<const QImage *> tiles;
    int offset = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        int index = 0;
        for (int x = -1; x < 6; ++x) {
            for (int y = -1; y < 4; ++y)
                painter.drawImage(QPointF(x * 256 - offset, y * 256 + 16), *tiles[index++ % tiles.size()]);
        }
    }
};

QList<double> drawingAlone(MapTileLoader &loader, const QList<MapTileKey> &keys)
{
    TilesAlone view;
    for (const MapTileKey &key : keys) {
        if (const QImage *image = loader.image(key))
            view.tiles << image;
    }
    QList<double> frames;
    if (view.tiles.isEmpty())
        return frames;
    view.resize(1280, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "The tiles' view was never shown.\n");
        return frames;
    }
    for (int step = 0; step < panSteps; ++step) {
        QElapsedTimer timer;
        timer.start();
        view.offset = step % 256;
        view.repaint();
        frames << timer.nsecsElapsed() / 1e6;
    }
    return frames;
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TimingApplication app(argc, argv);

    // (a) every tile of the pan and the zoom in the memory cache.
    {
        TestSupport::LocationPickerServices world;
        MapView map;
        map.setTileLoader(world.tiles.get());
        map.resize(1280, 800);
        map.setZoomLevel(15);
        map.setCenterCoordinate(portree);
        map.show();
        if (!QTest::qWaitForWindowExposed(&map)) {
            std::fprintf(stderr, "The map was never shown.\n");
            return 1;
        }
        // Fill the cache: pan once and zoom once, fetching every view on the way.
        auto settleAll = [&] {
            QElapsedTimer wait;
            wait.start();
            while ((world.tiles->requestsInFlight() > 0 || world.tiles->queuedTiles() > 0) && wait.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            world.tiles->waitForDecoding();
            QCoreApplication::processEvents();
        };
        settleAll();
        for (int tile = 1; tile <= 11; ++tile) {
            map.setCenterCoordinate(map.coordinateForPoint(QPointF(640 + 256, 400)));
            settleAll();
        }
        for (double zoom : { 15.0, 16.0, 17.0, 18.0 }) {
            map.setZoomLevel(zoom);
            settleAll();
        }
        map.setZoomLevel(15);
        map.setCenterCoordinate(portree);
        settleAll();
        const qsizetype asked = world.tileRequests().size();

        const QList<MapTileKey> panTiles = map.visibleTiles();
        const QList<double> pan = panFrames(map);
        map.setZoomLevel(15);
        map.setCenterCoordinate(portree);
        const QList<double> zoom = zoomFrames(map);
        const QList<double> floor = drawingAlone(*world.tiles, panTiles);
        std::printf("(a) cached: %lld tiles held, %lld asked during the frames\n",
                    qlonglong(world.tiles->cache().count()), qlonglong(world.tileRequests().size() - asked));
        std::printf("    pan frames  p50 %.2f ms  p95 %.2f ms  max %.2f ms\n", percentile(pan, 0.5),
                    percentile(pan, 0.95), percentile(pan, 1.0));
        std::printf("    zoom frames p50 %.2f ms  p95 %.2f ms  max %.2f ms\n", percentile(zoom, 0.5),
                    percentile(zoom, 0.95), percentile(zoom, 1.0));
        std::printf("    drawing the tiles alone p50 %.2f ms  p95 %.2f ms (pan p95 / floor p95 = %.2fx)\n",
                    percentile(floor, 0.5), percentile(floor, 0.95), percentile(pan, 0.95) / percentile(floor, 0.95));
        std::fflush(stdout);
    }

    // (b) tiles fetched from the local server while the map pans and settles.
    {
        TestSupport::LocationPickerServices world;
        QElapsedTimer clock;
        clock.start();
        qint64 lastAnswer = 0;
        MapView map;
        map.setTileLoader(world.tiles.get());
        map.resize(1280, 800);
        map.setZoomLevel(15);
        map.setCenterCoordinate(portree);
        map.show();
        if (!QTest::qWaitForWindowExposed(&map)) {
            std::fprintf(stderr, "The map was never shown.\n");
            return 1;
        }
        app.measuring = true;
        const QList<double> pan = panFrames(map, true);
        // The settled view: wait until every visible tile is held, noting when the last answer came.
        qsizetype answers = 0;
        QElapsedTimer wait;
        wait.start();
        const QList<MapTileKey> visible = map.visibleTiles();
        qint64 complete = 0;
        while (wait.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (world.server.requests().size() != answers) {
                answers = world.server.requests().size();
                lastAnswer = clock.elapsed();
            }
            if (std::all_of(visible.begin(), visible.end(),
                            [&](const MapTileKey &key) { return world.tiles->contains(key); })) {
                map.repaint();
                complete = clock.elapsed();
                break;
            }
        }
        app.measuring = false;
        std::printf("(b) fetched: %lld tiles asked\n", qlonglong(world.tileRequests().size()));
        std::printf("    pan frames p95 %.2f ms; longest main-thread step %.2f ms; view complete %lld ms after the "
                    "last answer\n",
                    percentile(pan, 0.95), app.longestStep, qlonglong(complete - lastAnswer));
        std::printf("    the longest step: %s\n", app.longestWhat.constData());
    }
    return 0;
}
