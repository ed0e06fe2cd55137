// SPDX-License-Identifier: MIT
#include "location/GeocoderGuru.h"
#include "location/NominatimClient.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "support/HttpTestServer.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

const QByteArray townHall = R"({"lat": "-33.8732", "lon": "151.2061", "name": "Sydney Town Hall",
    "category": "amenity", "type": "townhall", "address": {"house_number": "483", "road": "George Street",
    "suburb": "Sydney", "city": "Sydney", "state": "New South Wales", "country": "Australia"}})";

}

class tst_NominatimClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Clock::shared().unfreeze(); }

    void answersBecomePlacemarks()
    {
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

        const auto lake = NominatimClient::placemarkFromAnswer(QJsonDocument::fromJson(
            R"({"name": "Lake Burley Griffin", "category": "natural", "type": "water", "address": {"country": "Australia"}})")
                                                                .object());
        QCOMPARE(lake->inlandWater, QStringLiteral("Lake Burley Griffin"));
        // A house has no name of its own: no name goes in front of its address.
        const auto house = NominatimClient::placemarkFromAnswer(QJsonDocument::fromJson(
            R"({"category": "building", "address": {"house_number": "7", "road": "Elm Row", "city": "Leeds"}})").object());
        QCOMPARE(GeocoderGuru::titleAndAddressForPlacemark(*house),
                 std::pair(QStringLiteral("7 Elm Row"), QStringLiteral("7 Elm Row, Leeds")));
        QVERIFY(!NominatimClient::placemarkFromAnswer(QJsonDocument::fromJson(R"({"error": "Unable to geocode"})").object()));
    }

    void requestsArePacedAndAnswered()
    {
        HttpTestServer server;
        server.setAnswer("/reverse", { 200, townHall });
        NominatimClient client(server.url("/"));
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        QList<QList<Placemark>> answers;
        QList<QString> errors;
        auto record = [&](const QList<Placemark> &placemarks, const std::optional<QString> &error) {
            answers.append(placemarks);
            if (error)
                errors.append(*error);
        };
        client.reverseGeocode(QGeoCoordinate(-33.8732, 151.2061), record);
        client.reverseGeocode(QGeoCoordinate(1, 2), record);
        QTRY_COMPARE(answers.size(), 1);
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 1); // the second waits out the second
        Clock::shared().advance(999);
        QCOMPARE(server.requests().size(), 1);
        Clock::shared().advance(1);
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers[0].size(), 1);
        QCOMPARE(answers[0][0].areasOfInterest, QStringList { "Sydney Town Hall" });

        const auto first = server.requests()[0];
        QVERIFY(first.query.contains("format=jsonv2"));
        QVERIFY(first.query.contains("lat=-33.8732000"));
        QVERIFY(first.query.contains("lon=151.2061000"));
        QVERIFY(first.headers.value("user-agent").startsWith("Larkway/"));
        QVERIFY(!first.headers.value("accept-language").isEmpty());

        server.setAnswer("/reverse", { 503, "busy" });
        Clock::shared().advance(1000);
        client.reverseGeocode(QGeoCoordinate(1, 2), record);
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(errors.size(), 1);
        QVERIFY(answers[2].isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_NominatimClient)
#include "tst_NominatimClient.moc"
