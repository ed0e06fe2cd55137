// SPDX-License-Identifier: MIT
#include "location/MapTileCache.h"
#include "location/MapTileLoader.h"
#include "platform/Clock.h"
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Encodes the image in the named format into a byte array through a QBuffer, so each test gets a
// response body held only in memory.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return data;
}

// Builds a solid square tile body; the defaults give a 256-pixel PNG, and the side and format
// parameters let the data-driven cases make oversized or unsupported images.
QByteArray tileImage(int side = 256, const char *format = "png", QColor colour = Qt::darkGreen)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

// Serves a PNG for every tile path "/z/x/y.png", with the given headers.
void serveTiles(HttpTestServer &server, const QList<QPair<QByteArray, QByteArray>> &headers = {}, int delayMs = 0)
{
    // Encoded once outside the handler and captured by value, so every matching request is
    // answered with the same bytes.
    const QByteArray png = tileImage();
    server.setHandler([png, headers, delayMs](const HttpTestServer::Request &request)
                          -> std::optional<HttpTestServer::Answer> {
        // Only three decimal numbers ending in ".png" match, e.g. "/5/0/10.png"; being static, the
        // pattern is built once and shared by every handler that serveTiles installs.
        static const QRegularExpression tilePath(QStringLiteral("^/(\\d+)/(\\d+)/(\\d+)\\.png$"));
        // Returning nullopt means this handler gives no answer for a path that is not a tile.
        if (!tilePath.match(request.path).hasMatch())
            return std::nullopt;
        return HttpTestServer::Answer { 200, png, "image/png", headers, delayMs };
    });
}

QString tileTemplate(const HttpTestServer &server)
{
    // The server's root URL followed by the placeholders, so tile {5, 0, 10} is asked for as
    // "/5/0/10.png", the form that serveTiles matches.
    return server.url("/").toString() + QStringLiteral("{z}/{x}/{y}.png");
}

// Keys of one horizontal run of tiles, with both ends included: row(5, 10, 0, 5) gives six keys, x
// = 0 to 5 at y = 10.
QList<MapTileKey> row(int zoom, int y, int from, int to)
{
    QList<MapTileKey> keys;
    for (int x = from; x <= to; ++x)
        keys.append({ zoom, x, y });
    return keys;
}

QString stateFolder()
{
    // XDG_STATE_HOME when set and not empty, otherwise "~/.local/state" under the home folder.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    return state.isEmpty() ? QDir::homePath() + "/.local/state" : state;
}

// Makes a served tile fresh for 3,600 s, which outlasts every clock advance in these tests that is
// not meant to make it stale.
const QList<QPair<QByteArray, QByteArray>> cacheForAnHour { { "Cache-Control", "max-age=3600" } };

}

class tst_MapTileLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The program's temp folder is the session's own, so that it can be searched for tiles.
        const QString temp = stateFolder() + "/tmp";
        // The folder must exist before it is named as the temp folder.
        QVERIFY(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        // Checks that Qt honours TMPDIR here; otherwise noTileIsWrittenToDisk would search a
        // folder the loader never writes to.
        QCOMPARE(QDir::tempPath(), QDir(temp).absolutePath());
    }
    // With the clock frozen, retry pauses and cache lifetimes move only through advance(), so each
    // test's timing does not depend on how fast it runs.
    void init() { Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC)); }
    // Unfreezing here keeps one test's frozen time from carrying into the next.
    void cleanup() { Clock::shared().unfreeze(); }

    void onlyTheTemplatesPlaceholdersAreFilled()
    {
        // The query holds "{s}" and a second "{z}": only z, x and y are filled, each everywhere it
        // appears, and any other brace text stays as written.
        MapTileLoader loader("https://tiles.example/{z}/{x}/{y}.png?style={s}&k={z}");
        QCOMPARE(loader.urlForTile({ 3, 5, 7 }), QUrl("https://tiles.example/3/5/7.png?style={s}&k=3"));
        // At zoom 3 the map is 8 tiles across, so x and y run from 0 to 7; x = 8 and y = -1 lie
        // outside and give an empty URL.
        QVERIFY(loader.urlForTile({ 3, 8, 0 }).isEmpty()); // outside the map
        QVERIFY(loader.urlForTile({ 3, 0, -1 }).isEmpty());
        MapTileLoader plain("http://tiles.example/{z}/{x}/{y}.png");
        // This template gives an empty URL even for a tile inside the map, and wanting that tile
        // starts no request.
        QVERIFY(plain.urlForTile({ 1, 0, 0 }).isEmpty());
        plain.setWantedTiles({ { 1, 0, 0 } });
        QCOMPARE(plain.requestsInFlight(), 0);
    }

    void cacheKeepsTheRecentlyUsedWithinItsCapacity()
    {
        QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
        // The capacity counts bytes: exactly three 256 x 256 ARGB32 images at 262,144 bytes each.
        MapTileCache cache(3 * tile.sizeInBytes());
        for (int x = 0; x < 3; ++x)
            cache.insert({ 2, x, 0 }, { tile, 0, {}, {} });
        // Touching x = 0 leaves x = 1 as the least recently used tile, so the fourth insert evicts
        // x = 1 rather than the oldest insert.
        QVERIFY(cache.find({ 2, 0, 0 })); // now the most recent
        cache.insert({ 2, 3, 0 }, { tile, 0, {}, {} });
        QCOMPARE(cache.count(), 3);
        QVERIFY(!cache.peek({ 2, 1, 0 }));
        QVERIFY(cache.peek({ 2, 0, 0 }) && cache.peek({ 2, 2, 0 }) && cache.peek({ 2, 3, 0 }));
        QCOMPARE(cache.totalBytes(), 3 * tile.sizeInBytes());
        // At 4 bytes a pixel this image is 64 MiB, more than the whole capacity: it is not kept,
        // and the three tiles already held are not evicted for it.
        QImage huge(4096, 4096, QImage::Format_ARGB32_Premultiplied);
        cache.insert({ 2, 1, 1 }, { huge, 0, {}, {} });
        QVERIFY(!cache.peek({ 2, 1, 1 }));
        QCOMPARE(cache.count(), 3);
    }

    // Two requests at a time; a new view replaces what is queued, what left the view is dropped.
    void twoInFlightNewestViewFirst()
    {
        HttpTestServer server;
        // The 150 ms delay keeps the first two requests out long enough for the view to change
        // while they are in flight.
        serveTiles(server, cacheForAnHour, 150);
        MapTileLoader loader(tileTemplate(server));
        QList<MapTileKey> loaded;
        connect(&loader, &MapTileLoader::tileLoaded, this, [&](const MapTileKey &key) { loaded << key; });
        loader.setWantedTiles(row(5, 10, 0, 5));
        QCOMPARE(loader.requestsInFlight(), 2);
        QCOMPARE(loader.queuedTiles(), 4);
        // The new view's three tiles replace the four queued ones; the two already in flight still
        // finish, which is why five tiles load and five paths are asked.
        loader.setWantedTiles(row(5, 20, 0, 2)); // the view moved on
        QCOMPARE(loader.queuedTiles(), 3);
        QTRY_COMPARE(loaded.size(), 5);
        QSet<QString> asked;
        for (const auto &request : server.requests())
            asked.insert(request.path);
        QCOMPARE(asked, (QSet<QString> { "/5/0/10.png", "/5/1/10.png", "/5/0/20.png", "/5/1/20.png", "/5/2/20.png" }));
        QVERIFY(loader.image({ 5, 2, 20 }));
        QCOMPARE(loader.image({ 5, 2, 20 })->size(), QSize(256, 256));

        // Fresh tiles are not asked again, however often the view settles.
        server.clearRequests();
        // The same view again while its tiles are fresh is served from the cache.
        loader.setWantedTiles(row(5, 20, 0, 2));
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
    }

    // A failed tile is asked again after 30 s at the earliest; one the server refuses, never again.
    void failuresWaitAndRefusalsStay()
    {
        HttpTestServer server;
        // A 503 counts as a failure to retry and the 404 as a refusal, while a 200 whose body is
        // an HTML page fails because it is no image.
        server.setAnswer("/4/1/1.png", { 503, "busy", "text/plain", {} });
        server.setAnswer("/4/2/1.png", { 404, "gone", "text/plain", {} });
        server.setAnswer("/4/3/1.png", { 200, "<html>not a tile</html>", "text/html", {} });
        MapTileLoader loader(tileTemplate(server));
        QList<MapTileKey> failed;
        connect(&loader, &MapTileLoader::tileFailed, this, [&](const MapTileKey &key) { failed << key; });
        const QList<MapTileKey> view = row(4, 1, 1, 3);
        loader.setWantedTiles(view);
        QTRY_COMPARE(failed.size(), 3);
        QCOMPARE(loader.cache().count(), 0); // the page is no tile: not kept
        loader.setWantedTiles(view);
        // One millisecond short of the pause, the same view sends nothing: the server still has
        // only the three first requests.
        Clock::shared().advance(MapTileLoader::retryDelay - 1);
        loader.setWantedTiles(view);
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 3);
        // Exactly at retryDelay the 503 and the HTML tile are due again; the refused 404 tile is
        // not.
        Clock::shared().advance(1);
        loader.setWantedTiles(view);
        QVERIFY(server.waitForRequests(5));
        QTest::qWait(50);
        QSet<QString> again;
        for (const auto &request : server.requests().mid(3))
            again.insert(request.path);
        QCOMPARE(again, (QSet<QString> { "/4/1/1.png", "/4/3/1.png" }));
    }

    // Pauses and lifetimes are counted on the monotonic clock: the computer's clock set back or forward
    // neither holds a failed tile back nor drops a fresh one (set back an hour, a failed tile was not
    // asked again for an hour).
    void wallClockChangesMoveNoPause_data()
    {
        QTest::addColumn<qint64>("shift");
        // Shifts in milliseconds: the wall clock moved an hour back or a day forward.
        QTest::newRow("set back an hour") << qint64(-3600 * 1000);
        QTest::newRow("set forward a day") << qint64(86400 * 1000);
    }

    void wallClockChangesMoveNoPause()
    {
        QFETCH(qint64, shift);
        HttpTestServer server;
        // Queued answers are used once each in order, so the first request fails with 503 and the
        // retry gets the tile; setAnswer serves every request to its path.
        server.queueAnswer("/4/1/1.png", { 503, "busy", "text/plain", {} });
        server.queueAnswer("/4/1/1.png", { 200, tileImage(), "image/png", cacheForAnHour });
        server.setAnswer("/4/2/1.png", { 200, tileImage(), "image/png", cacheForAnHour });
        MapTileLoader loader(tileTemplate(server));
        int failed = 0;
        connect(&loader, &MapTileLoader::tileFailed, this, [&] { ++failed; });
        QSet<MapTileKey> loaded;
        connect(&loader, &MapTileLoader::tileLoaded, this, [&](const MapTileKey &key) { loaded.insert(key); });
        loader.setWantedTiles({ { 4, 1, 1 }, { 4, 2, 1 } });
        QTRY_COMPARE(failed, 1);
        QTRY_VERIFY(loaded.contains({ 4, 2, 1 }));

        // The frozen wall time jumps by the shift, then time advances just short of the pause; the
        // checks below show only the advanced time counts, not the jump.
        Clock::shared().freeze(Clock::shared().now().addMSecs(shift));
        Clock::shared().advance(MapTileLoader::retryDelay - 1);
        QCOMPARE(loader.requestsInFlight(), 0);
        loader.setWantedTiles({ { 4, 1, 1 }, { 4, 2, 1 } });
        QCOMPARE(loader.requestsInFlight(), 0); // the fresh tile is not asked again either
        Clock::shared().advance(1);
        loader.setWantedTiles({ { 4, 1, 1 }, { 4, 2, 1 } });
        QCOMPARE(loader.requestsInFlight(), 1);
        QTRY_VERIFY(loaded.contains({ 4, 1, 1 }));
        // Three requests in all: the failed tile, the fresh tile and the one retry.
        QCOMPARE(server.requests().size(), 3);
    }

    // A failed tile of the view is asked again once its pause is over, without the view moving; one that
    // left the view is not.
    void failedTilesAreAskedAgainByThemselves()
    {
        HttpTestServer server;
        server.queueAnswer("/4/1/1.png", { 503, "busy", "text/plain", {} });
        server.queueAnswer("/4/1/1.png", { 200, tileImage(), "image/png", cacheForAnHour });
        server.setAnswer("/4/2/1.png", { 503, "busy", "text/plain", {} });
        MapTileLoader loader(tileTemplate(server));
        int failed = 0;
        connect(&loader, &MapTileLoader::tileFailed, this, [&] { ++failed; });
        bool loaded = false;
        connect(&loader, &MapTileLoader::tileLoaded, this, [&] { loaded = true; });
        loader.setWantedTiles({ { 4, 1, 1 } });
        QTRY_COMPARE(failed, 1);
        // No setWantedTiles call follows, so the request that appears once the pause is over comes
        // from the loader's own timer.
        Clock::shared().advance(MapTileLoader::retryDelay - 1);
        QCOMPARE(loader.requestsInFlight(), 0);
        Clock::shared().advance(1);
        QCOMPARE(loader.requestsInFlight(), 1);
        QTRY_VERIFY(loaded);
        QVERIFY(loader.contains({ 4, 1, 1 }));

        loader.setWantedTiles({ { 4, 2, 1 } });
        QTRY_COMPARE(failed, 2);
        // This drops the failed tile from the wanted set, so its pause running out sends nothing;
        // the three requests are two for (4, 1, 1) and one for (4, 2, 1).
        loader.setWantedTiles({ { 4, 1, 1 } }); // the view moved away
        Clock::shared().advance(MapTileLoader::retryDelay);
        QCOMPARE(loader.requestsInFlight(), 0);
        QCOMPARE(server.requests().size(), 3);
    }

    // More failed tiles come due than can be sent at once: the rest wait for a free request, and each is
    // asked for once. A tile refused after a failure is not retried either.
    void dueTilesBeyondTheRequestLimitWaitTheirTurn()
    {
        HttpTestServer server;
        const QList<MapTileKey> view = row(6, 3, 0, 4);
        for (const MapTileKey &key : view) {
            const QString path = QStringLiteral("/6/%1/3.png").arg(key.x);
            // Every tile fails first with 503; after that x = 4 is refused with 404 and the rest
            // get the image.
            server.queueAnswer(path, { 503, "busy", "text/plain", {} });
            if (key.x == 4)
                server.setAnswer(path, { 404, "gone", "text/plain", {} });
            else
                server.setAnswer(path, { 200, tileImage(), "image/png", cacheForAnHour });
        }
        MapTileLoader loader(tileTemplate(server));
        int failed = 0;
        int loaded = 0;
        connect(&loader, &MapTileLoader::tileFailed, this, [&] { ++failed; });
        connect(&loader, &MapTileLoader::tileLoaded, this, [&] { ++loaded; });
        loader.setWantedTiles(view);
        QTRY_COMPARE(failed, 5);

        // A timer re-armed at once would keep advance() from returning; fail fast instead of hanging.
        std::atomic<bool> returned = false;
        // A separate thread checks every 100 ms for about 10 s; if advance() has not returned by
        // then, qFatal ends the run with a message instead of a hang.
        std::thread watchdog([&returned] {
            for (int i = 0; i < 100 && !returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!returned)
                qFatal("Clock::advance() did not return: the retry timer spins");
        });
        // All five failed tiles come due together; only maximumRequestsInFlight go out and the
        // other three queue, so the limit is two here.
        Clock::shared().advance(MapTileLoader::retryDelay + 1000);
        QCOMPARE(loader.requestsInFlight(), MapTileLoader::maximumRequestsInFlight);
        QCOMPARE(loader.queuedTiles(), 3);
        QTRY_COMPARE(loaded, 4);
        // Six failures: the five first ones and the 404 on x = 4 at its retry.
        QTRY_COMPARE(failed, 6);
        // A second pause passing must send nothing more: x = 4 was refused and the other four are
        // loaded and fresh.
        Clock::shared().advance(MapTileLoader::retryDelay + 1000);
        returned = true;
        watchdog.join();

        QCOMPARE(loader.requestsInFlight(), 0);
        QCOMPARE(loader.queuedTiles(), 0);
        QHash<QString, int> asked;
        for (const auto &request : server.requests())
            ++asked[request.path];
        // Each of the five tile paths was asked, none of them more than twice.
        QCOMPARE(asked.size(), view.size());
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            QVERIFY2(it.value() == 2, qPrintable(it.key())); // the failure and the one retry
    }

    // PNG and JPEG tiles up to 1,024 pixels a side are taken; anything else is not kept.
    void onlyReasonableImagesAreKept_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("png") << tileImage() << true;
        QTest::newRow("jpeg") << tileImage(256, "jpeg") << true;
        // A side of 1,024 is kept and 1,025 is not, so the limit includes 1,024.
        QTest::newRow("1024 png") << tileImage(1024) << true;
        QTest::newRow("too wide") << tileImage(1025) << false;
        // A BMP is refused even though it is served as "image/png": the bytes decide, not the
        // declared type.
        QTest::newRow("bmp") << tileImage(256, "bmp") << false;
        // The first 100 bytes of a PNG: the signature is right but the image cannot be decoded.
        QTest::newRow("truncated png") << tileImage().left(100) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void onlyReasonableImagesAreKept()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        HttpTestServer server;
        // The Content-Type is "image/png" in every row, so only the body decides whether the tile
        // is kept.
        server.setAnswer("/2/1/1.png", { 200, body, "image/png", cacheForAnHour });
        MapTileLoader loader(tileTemplate(server));
        bool done = false;
        // Either signal ends the wait, so a case that is refused finishes as quickly as one that
        // loads.
        connect(&loader, &MapTileLoader::tileLoaded, this, [&] { done = true; });
        connect(&loader, &MapTileLoader::tileFailed, this, [&] { done = true; });
        loader.setWantedTiles({ { 2, 1, 1 } });
        QTRY_VERIFY(done);
        QCOMPARE(loader.contains({ 2, 1, 1 }), kept);
    }

    // A tile kept past its time is revalidated; "not modified" keeps it for another while.
    void staleTilesAreRevalidated()
    {
        HttpTestServer server;
        // The first answer is fresh for 60 s and carries the ETag "a" that the revalidation has to
        // send back.
        server.queueAnswer("/3/2/2.png",
                           { 200, tileImage(), "image/png", { { "Cache-Control", "max-age=60" }, { "ETag", "\"a\"" } } });
        // The second answer is "not modified" with no body, granting another 60 s.
        server.queueAnswer("/3/2/2.png", { 304, {}, "image/png", { { "Cache-Control", "max-age=60" } } });
        MapTileLoader loader(tileTemplate(server));
        int loaded = 0;
        connect(&loader, &MapTileLoader::tileLoaded, this, [&] { ++loaded; });
        loader.setWantedTiles({ { 3, 2, 2 } });
        QTRY_COMPARE(loaded, 1);
        // At 59 s the tile is still fresh, so settling the view sends nothing.
        Clock::shared().advance(59000);
        loader.setWantedTiles({ { 3, 2, 2 } });
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 1);
        // At 60 s the tile is stale, so the next view asks for it again.
        Clock::shared().advance(1000);
        loader.setWantedTiles({ { 3, 2, 2 } });
        QVERIFY(server.waitForRequests(2));
        // The stored ETag is sent as If-None-Match; the header name is looked up in lower case.
        QCOMPARE(server.requests()[1].headers.value("if-none-match"), QByteArray("\"a\""));
        QTRY_COMPARE(loader.requestsInFlight(), 0);
        QVERIFY(loader.contains({ 3, 2, 2 }));
        // After the 304 the tile is fresh again for 60 s, so no third request goes out.
        loader.setWantedTiles({ { 3, 2, 2 } });
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 2);
    }

    // Nothing of the map reaches the disk: no file in the session's folders holds a tile.
    void noTileIsWrittenToDisk()
    {
        HttpTestServer server;
        serveTiles(server, cacheForAnHour);
        {
            // The loader lives only in this block, so it is destroyed before the folders are
            // searched and anything it writes on teardown is caught too.
            MapTileLoader loader(tileTemplate(server));
            int loaded = 0;
            connect(&loader, &MapTileLoader::tileLoaded, this, [&] { ++loaded; });
            // Zoom 12, y = 1234, x = 2345 to 2350: six tiles whose distinctive numbers are what
            // the file-name check below looks for.
            loader.setWantedTiles(row(12, 1234, 2345, 2350));
            QTRY_COMPARE(loaded, 6);
        }
        QStringList folders { QDir::tempPath(), stateFolder() };
        for (auto location : { QStandardPaths::GenericCacheLocation, QStandardPaths::GenericDataLocation,
                               QStandardPaths::GenericConfigLocation })
            folders << QStandardPaths::writableLocation(location);
        // The eight bytes every PNG file starts with; a file containing them anywhere counts as a
        // tile on disk.
        const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
        for (const QString &folder : std::as_const(folders)) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                QVERIFY2(!path.contains(QLatin1String("2345")) && !path.contains(QLatin1String("1234")), qPrintable(path));
                QFile file(path);
                // Files over 64 MiB and those that cannot be opened are skipped, which bounds the
                // time and memory spent on the scan.
                if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
                    continue;
                QVERIFY2(!file.readAll().contains(pngSignature), qPrintable(path));
            }
        }
    }
};

// Runs under a QCoreApplication with no windows, which this test does not need.
QTEST_GUILESS_MAIN(tst_MapTileLoader)
#include "tst_MapTileLoader.moc"
