// SPDX-License-Identifier: MIT
#include "location/GeocoderGuru.h"
#include "location/NominatimClient.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/HttpTestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// The value of one query parameter as the server decodes it.
QString queryValue(const QString &query, const QString &name)
{
    // Takes the first pair whose key matches exactly and percent-decodes its value. Because it
    // matches on name plus '=', looking up "q" never picks up a longer key that only starts with
    // q.
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        if (pair.startsWith(name + QLatin1Char('=')))
            return QUrl::fromPercentEncoding(pair.mid(name.size() + 1).toLatin1());
    }
    // An empty string means the parameter was absent.
    return {};
}

// Builds one answer entry. lat and lon are pasted in raw, so a caller passes "\"51.5\"" for a
// quoted string or 48.85 for a bare number. The name is inserted without escaping.
QByteArray place(const QByteArray &lat, const QByteArray &lon, const QByteArray &name = "Place")
{
    return R"({"lat": )" + lat + R"(, "lon": )" + lon + R"(, "name": ")" + name
        + R"(", "category": "amenity", "address": {"road": "Main Street", "city": "Springfield"}})";
}

// A reverse answer with every address part filled, used both as a single answer and as a search
// result.
const QByteArray townHall = R"({"lat": "-33.8732", "lon": "151.2061", "name": "Sydney Town Hall",
    "category": "amenity", "type": "townhall", "address": {"house_number": "483", "road": "George Street",
    "suburb": "Sydney", "city": "Sydney", "state": "New South Wales", "country": "Australia"}})";

}

class tst_NominatimClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Some tests freeze the shared clock, and it must be running again for the next test.
    void cleanup() { Clock::shared().unfreeze(); }

    void answersBecomePlacemarks()
    {
        // Parsing the full answer fills the location, the areas of interest and the house number
        // and road. The composed title and address then combine them.
        const auto placemark = NominatimClient::placemarkFromAnswer(QJsonDocument::fromJson(townHall).object());
        QVERIFY(placemark);
        QCOMPARE(placemark->location, QGeoCoordinate(-33.8732, 151.2061));
        QCOMPARE(placemark->areasOfInterest, QStringList { "Sydney Town Hall" });
        QCOMPARE(placemark->subThoroughfare, QStringLiteral("483"));
        QCOMPARE(placemark->thoroughfare, QStringLiteral("George Street"));
        QCOMPARE(GeocoderGuru::titleAndAddressForPlacemark(*placemark),
                 std::pair(QStringLiteral("Sydney Town Hall"),
                           QStringLiteral("Sydney Town Hall, 483 George Street, Sydney New South Wales, Australia")));
        QCOMPARE(GeocoderGuru::nameForPlacemark(*placemark), QStringLiteral("Sydney Town Hall"));

        // A natural water answer puts its name into inlandWater.
        const auto lake = NominatimClient::placemarkFromAnswer(QJsonDocument::fromJson(
            R"({"name": "Lake Burley Griffin", "category": "natural", "type": "water", "address": {"country": "Australia"}})")
                                                                .object());
        QCOMPARE(lake->inlandWater, QStringLiteral("Lake Burley Griffin"));
        // A house has no name of its own: no name goes in front of its address.
        const auto house = NominatimClient::placemarkFromAnswer(QJsonDocument::fromJson(
            R"({"category": "building", "address": {"house_number": "7", "road": "Elm Row", "city": "Leeds"}})").object());
        QCOMPARE(GeocoderGuru::titleAndAddressForPlacemark(*house),
                 std::pair(QStringLiteral("7 Elm Row"), QStringLiteral("7 Elm Row, Leeds")));
        // An error answer yields no placemark.
        QVERIFY(!NominatimClient::placemarkFromAnswer(QJsonDocument::fromJson(R"({"error": "Unable to geocode"})").object()));
    }

    void requestsArePacedAndAnswered()
    {
        HttpTestServer server;
        server.setAnswer("/reverse", { 200, townHall });
        NominatimClient client(server.url("/"));
        // With the clock frozen, the pace between requests advances only when the test advances
        // it.
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        QList<QList<Placemark>> answers;
        QList<QString> errors;
        // Collects every answer list in order. The error text is collected only when one is given.
        auto record = [&](const QList<Placemark> &placemarks, const std::optional<QString> &error) {
            answers.append(placemarks);
            if (error)
                errors.append(*error);
        };
        // Two lookups at once: only the first is sent, and the second waits for the pace.
        client.reverseGeocode(QGeoCoordinate(-33.8732, 151.2061), record);
        client.reverseGeocode(QGeoCoordinate(1, 2), record);
        QCOMPARE(client.requestsSent(), quint64(1));
        QTRY_COMPARE(answers.size(), 1);
        // The second waits out the second: what the client has sent, not what the server has read yet.
        QCOMPARE(client.requestsSent(), quint64(1));
        QVERIFY(!client.isSending());
        // 999 ms is not enough, but one more makes 1000 ms and releases the second request.
        Clock::shared().advance(999);
        QCOMPARE(client.requestsSent(), quint64(1));
        Clock::shared().advance(1);
        QCOMPARE(client.requestsSent(), quint64(2));
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(answers[0].size(), 1);
        QCOMPARE(answers[0][0].areasOfInterest, QStringList { "Sydney Town Hall" });

        // The first request asks for jsonv2 and writes the coordinates with seven decimals. It
        // also carries a user agent and a non-empty accept-language header.
        const auto first = server.requests()[0];
        QVERIFY(first.query.contains("format=jsonv2"));
        QVERIFY(first.query.contains("lat=-33.8732000"));
        QVERIFY(first.query.contains("lon=151.2061000"));
        QVERIFY(first.headers.value("user-agent").startsWith("Larkway/"));
        QVERIFY(!first.headers.value("accept-language").isEmpty());

        // Advancing a full interval first keeps the third lookup from being held. The 503 answer
        // then gives an empty list together with exactly one error.
        server.setAnswer("/reverse", { 503, "busy" });
        Clock::shared().advance(1000);
        client.reverseGeocode(QGeoCoordinate(1, 2), record);
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(errors.size(), 1);
        QVERIFY(answers[2].isEmpty());
    }

    // The pace follows the monotonic clock: a computer clock set back an hour (or forward) between two
    // requests neither holds the second for the jump nor lets it out early.
    void paceSurvivesAClockSetBack_data()
    {
        QTest::addColumn<qint64>("jump"); // ms the computer's clock moves after the first request
        QTest::newRow("set back an hour") << qint64(-3600 * 1000);
        QTest::newRow("set forward an hour") << qint64(3600 * 1000);
    }
    void paceSurvivesAClockSetBack()
    {
        QFETCH(qint64, jump);
        HttpTestServer server;
        server.setAnswer("/reverse", { 200, townHall });
        NominatimClient client(server.url("/"));
        const QDateTime start(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
        Clock::shared().freeze(start);
        int answers = 0;
        const auto record = [&answers](const QList<Placemark> &, const std::optional<QString> &) { ++answers; };
        client.reverseGeocode(QGeoCoordinate(-33.8732, 151.2061), record);
        QTRY_COMPARE(answers, 1);
        // 400 ms pass on the running clock, then the wall time is set to start + 400 ms + jump.
        // The pace must count only the 400 ms that really passed.
        Clock::shared().advance(400);
        Clock::shared().freeze(start.addMSecs(400 + jump));
        client.reverseGeocode(QGeoCoordinate(1, 2), record);
        QCOMPARE(client.requestsSent(), quint64(1));
        // 599 ms more still holds the request, and 1 ms more makes 1000 ms since the first was
        // sent and lets it out.
        Clock::shared().advance(599);
        QCOMPARE(client.requestsSent(), quint64(1));
        Clock::shared().advance(1);
        QCOMPARE(client.requestsSent(), quint64(2));
        QTRY_COMPARE(answers, 2);
    }

    // The query reaches the service as one q, whatever it holds; the search prefers the map's region.
    void searchSendsTheQueryWhole_data()
    {
        QTest::addColumn<QString>("query");
        // Each row holds characters that have a meaning in a query string or need
        // percent-encoding.
        QTest::newRow("ampersand") << "Fish & Chips";
        QTest::newRow("hash") << "Pier #7";
        QTest::newRow("plus") << "C++ Café";
        QTest::newRow("slash") << "24/7 Kiosk";
        QTest::newRow("accents") << "Zürich Hauptbahnhof, Genève, Ørsted";
        QTest::newRow("equals and percent") << "a=b 100%";
    }
    void searchSendsTheQueryWhole()
    {
        QFETCH(QString, query);
        HttpTestServer server;
        server.setAnswer("/search", { 200, "[]" });
        NominatimClient client(server.url("/"));
        // With no minimum interval, the search goes out without waiting for the clock.
        client.setMinimumInterval(0);
        std::optional<QList<MapItem>> items;
        client.search(query, MapRegion::makeWithDistance(QGeoCoordinate(47.5, 8.5), 1000, 1000),
                      [&](const std::optional<QList<MapItem>> &answer) { items = answer; });
        QTRY_VERIFY(items);
        QCOMPARE(server.requests().size(), 1);
        const QString sent = server.requests().first().query;
        // Decoding q gives back exactly what was typed, so &, #, +, /, = and % were all encoded
        // and did not split or cut the query.
        QCOMPARE(queryValue(sent, "q"), query);
        QCOMPARE(queryValue(sent, "format"), QStringLiteral("jsonv2"));
        QCOMPARE(queryValue(sent, "limit"), QStringLiteral("10"));
        // The viewbox lists west, north, east and south. The region's centre, longitude 8.5 and
        // latitude 47.5, must lie strictly inside it.
        const QStringList box = queryValue(sent, "viewbox").split(QLatin1Char(','));
        QCOMPARE(box.size(), 4);
        QVERIFY(box[0].toDouble() < 8.5 && box[2].toDouble() > 8.5);
        QVERIFY(box[3].toDouble() < 47.5 && box[1].toDouble() > 47.5);
        // The north minus south span must be within 0.0005 of 0.009 degrees, about 1000 m divided
        // by 111 km per degree.
        QVERIFY(qAbs(box[1].toDouble() - box[3].toDouble() - 0.009) < 0.0005); // 1,000 m of latitude
    }

    // Answers are read strictly: a place needs a real, non-zero coordinate; at most ten; texts cut.
    void searchAnswersAreReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // -1 stands for a failed search, that is no list at all. 0 means the search succeeded but
        // no entry was usable.
        QTest::addColumn<int>("places"); // -1: the search failed
        // Coordinates may come as quoted strings or as bare numbers, and both are accepted.
        QTest::newRow("two places") << "[" + place("\"51.5\"", "\"-0.12\"") + "," + place("48.85", "2.35") + "]" << 2;
        QTest::newRow("none") << QByteArray("[]") << 0;
        // A bad entry is dropped without failing the whole search.
        QTest::newRow("missing latitude") << QByteArray(R"([{"lon": "2.35", "name": "x"}])") << 0;
        QTest::newRow("not a number") << "[" + place("\"north\"", "\"2.35\"") + "]" << 0;
        QTest::newRow("out of range") << "[" + place("\"91\"", "\"2.35\"") + "," + place("45", "181") + "]" << 0;
        QTest::newRow("zero latitude") << "[" + place("\"0\"", "\"2.35\"") + "]" << 0;
        // A zero longitude is dropped just like a zero latitude, so only the second place remains.
        QTest::newRow("zero longitude") << "[" + place("51.48", "0") + "," + place("51.5", "-0.12") + "]" << 1;
        QTest::newRow("not an array") << QByteArray(R"({"error": "busy"})") << -1;
        QTest::newRow("not JSON") << QByteArray("<html>") << -1;
        // Twelve places at latitudes 11 to 22 and longitude 5, of which only the first ten are
        // kept.
        QByteArray twelve = "[";
        for (int i = 1; i <= 12; ++i)
            twelve += (i > 1 ? "," : "") + place(QByteArray::number(10 + i), "5");
        QTest::newRow("twelve places") << twelve + "]" << 10;
        // A 2 MiB name makes the whole answer fail, not just that one entry.
        QTest::newRow("oversized") << "[" + place("51.5", "-0.12", QByteArray(2 * 1024 * 1024, 'a')) + "]" << -1;
    }
    void searchAnswersAreReadStrictly()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, places);
        HttpTestServer server;
        server.setAnswer("/search", { 200, answer });
        NominatimClient client(server.url("/"));
        client.setMinimumInterval(0);
        bool done = false;
        std::optional<QList<MapItem>> items;
        client.search("x", MapRegion::makeWithDistance(QGeoCoordinate(51.5, -0.12), 1000, 1000),
                      [&](const std::optional<QList<MapItem>> &answer) {
                          items = answer;
                          done = true;
                      });
        QTRY_VERIFY(done);
        // Mapping a missing list to -1 keeps a failed search apart from an empty result.
        QCOMPARE(items ? int(items->size()) : -1, places);
    }

    void searchResultsBecomeMapItems()
    {
        // A 300-character name is cut to 200 characters, and each formatted address line is kept
        // within 200 as well.
        const QByteArray longName(300, 'n');
        const auto items = NominatimClient::mapItemsFromAnswer(QJsonDocument::fromJson(
            "[" + townHall + "," + place("\"51.5\"", "\"-0.12\"", longName) + "]").array());
        QVERIFY(items);
        QCOMPARE(items->size(), 2);
        QCOMPARE(items->at(0).name, QStringLiteral("Sydney Town Hall"));
        QCOMPARE(items->at(0).placemark.location, QGeoCoordinate(-33.8732, 151.2061));
        // The address built from the dictionary leaves out the place's own name, unlike the
        // composed title and address above.
        QCOMPARE(GeocoderGuru::addressFromAddressDictionary(*items->at(0).placemark.addressDictionary),
                 QStringLiteral("483 George Street, Sydney New South Wales, Australia"));
        QCOMPARE(items->at(1).name.size(), 200);
        for (const QString &line : items->at(1).placemark.addressDictionary->value("FormattedAddressLines").toStringList())
            QVERIFY(line.size() <= 200);
    }

    // Cancelling drops a queued search and aborts a sent one; neither completes. Searches share the
    // one-a-second pace with reverse lookups.
    void cancelledSearchesNeverComplete()
    {
        HttpTestServer server;
        server.setAnswer("/search", { 200, "[" + place("51.5", "-0.12") + "]", "application/json", {}, 200 });
        server.setAnswer("/reverse", { 200, townHall });
        NominatimClient client(server.url("/"));
        // The clock is frozen so the two searches after the first stay queued until the test
        // advances it.
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        QStringList completed;
        const MapRegion region = MapRegion::makeWithDistance(QGeoCoordinate(51.5, -0.12), 1000, 1000);
        // search returns a handle that cancelSearch takes. Three searches at once: "sent" goes
        // out, and the other two queue behind the pace.
        const auto sent = client.search("sent", region, [&](const auto &) { completed << "sent"; });
        const auto queued = client.search("queued", region, [&](const auto &) { completed << "queued"; });
        client.search("kept", region, [&](const auto &) { completed << "kept"; });
        // Wait until the server holds the first request, so "sent" is really in flight when it is
        // cancelled.
        QVERIFY(server.waitForRequests(1));
        // Cancelling "queued" drops it before sending, and cancelling "sent" aborts it. Neither
        // callback runs.
        client.cancelSearch(queued);
        client.cancelSearch(sent);
        // One interval later, the next search still queued, "kept", is sent.
        Clock::shared().advance(1000);
        QTRY_COMPARE(completed, QStringList { "kept" });
        // The server saw only two requests: the cancelled queued search never went out.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(queryValue(server.requests()[1].query, "q"), QStringLiteral("kept"));
        // Cancelling a handle that has already ended has no effect.
        client.cancelSearch(sent); // long gone: nothing happens
        // Even after more time, no cancelled search completes late.
        Clock::shared().advance(5000);
        QTest::qWait(300);
        QCOMPARE(completed, QStringList { "kept" });
    }

    // The program's client asks the service at the address of the settings.
    void sharedClientAsksTheAddressOfTheSettings()
    {
        HttpTestServer server;
        server.setAnswer("/places/search", { 200, "[" + place("57.41", "-6.19", "Pier") + "]" });
        // The base address setting points at /places on the test server, so the shared client must
        // ask /places/search.
        UserDefaults::standard().setValue(NominatimDefaultsKeys::BaseURL, server.url("/places").toString());
        NominatimClient &client = NominatimClient::shared();
        client.setMinimumInterval(0);
        // The outer optional shows that the callback ran, and the inner one shows that the search
        // succeeded.
        std::optional<std::optional<QList<MapItem>>> found;
        // An empty region is accepted, and the search is still sent.
        client.search("pier", MapRegion(), [&found](const std::optional<QList<MapItem>> &items) { found = items; });
        QTRY_VERIFY(found);
        QVERIFY(*found);
        QCOMPARE((*found)->size(), 1);
        QCOMPARE((*found)->first().name, QStringLiteral("Pier"));
    }
};

// Only networking and timers are used, so no GUI application is created.
QTEST_GUILESS_MAIN(tst_NominatimClient)
#include "tst_NominatimClient.moc"
