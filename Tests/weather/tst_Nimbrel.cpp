// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/HttpTestServer.h"
#include "weather/Nimbrel.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// This is the key used when no valid key is set. Expected paths are built from it, and
// failuresNeverLogTheKey searches the logs for it.
const QString key = NimbrelConstants::DefaultAPIKey;
// The smallest answer that the cache keeps. Its offset of 1 is read back in
// cacheServesNearbyPointsUntilLocalMidnight to show that the cached copy is this body.
const QByteArray forecastBody = R"({"offset": 1, "flags": {"units": "si"}, "daily": {"data": [{"time": 0}]}})";

// A function-local static lets the plain message handler, which cannot capture anything, reach the
// list. The list lives for the whole process, so the test that uses it clears it first.
QStringList &capturedLog()
{
    static QStringList lines;
    return lines;
}

// Installed with qInstallMessageHandler. The message type and context are ignored, and only the
// text is kept for the key search.
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog().append(message);
}

}

class tst_Nimbrel : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Settings are stored in a fresh temporary directory for each test, so no setting or cache
    // entry carries over between tests.
    std::unique_ptr<UserDefaults> m_defaults;
    // A local HTTP server that records every request, with its path, query and headers, for later
    // counting.
    std::unique_ptr<HttpTestServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    // Holds references to *m_defaults and *m_http, which is why cleanup destroys it before them.
    std::unique_ptr<Nimbrel> m_nimbrel;

    // Runs one request to its end: the answer, or the failure's text.
    std::pair<std::optional<QJsonValue>, QString> request(double latitude, double longitude)
    {
        // Either callback sets done. The lambdas capture these locals by reference, so they rely
        // on the wait below keeping this frame alive until one of them has run.
        bool done = false;
        std::optional<QJsonValue> answer;
        QString failure;
        m_nimbrel->getForecast(
            latitude, longitude, std::nullopt, std::nullopt, std::nullopt,
            [&](const QJsonValue &value) {
                answer = value;
                done = true;
            },
            [&](const HttpError &error) {
                failure = m_nimbrel->messageForError(error);
                done = true;
            });
        // qWaitFor runs the event loop until done is true or 5000 ms pass. On timeout, the answer
        // stays empty and the failure reads "no answer".
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            failure = QStringLiteral("no answer");
        // Waiting for the cache write means later checks of the persistent domain, and the next
        // request, see this request's entry.
        m_nimbrel->waitForCache();
        return { answer, failure };
    }

    // Registers the answer at /forecast/<key>/<coordinates>. The coordinates must be written with
    // six decimals, as urlString writes them, or the server will not match the request.
    void answerForecastsAt(const QString &coordinates, const QByteArray &body = forecastBody, int status = 200)
    {
        m_server->setAnswer(QStringLiteral("/forecast/%1/%2").arg(key, coordinates), { status, body });
    }

private Q_SLOTS:
    // Berlin is UTC+1 in March, which puts the local midnight, and so the cache expiry, at 23:00
    // UTC.
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    // Builds fresh storage, server, client and Nimbrel for each test, so request counts and cache
    // entries start from zero.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_defaults = std::make_unique<UserDefaults>(m_dir->path(), QStringLiteral("weather-test"));
        // An empty cache domain makes persistentDomain return a map that is present but empty.
        // onlyForecastAnswersAreCached and switchedOffCacheAlwaysFetches dereference it without
        // checking.
        m_defaults->setPersistentDomain({}, NimbrelConstants::CacheDomain);
        m_server = std::make_unique<HttpTestServer>();
        m_http = std::make_unique<HttpClient>(m_server->url(QStringLiteral("/forecast/")));
        m_nimbrel = std::make_unique<Nimbrel>(*m_defaults, *m_http);
    }
    // Objects are destroyed in the reverse order of their dependencies. The clock some tests froze
    // is released, and the capture handler is removed in case a test stopped before removing it
    // itself.
    void cleanup()
    {
        m_nimbrel.reset();
        m_http.reset();
        m_server.reset();
        m_defaults.reset();
        m_dir.reset();
        Clock::shared().unfreeze();
        qInstallMessageHandler(nullptr);
    }

    // In the path, coordinates have six decimals and a time has its fraction dropped: 1767225600.4
    // becomes 1767225600. The cache key rounds coordinates to two decimals: -33.8688 becomes
    // -33.87, and 13.405 is expected as 13.40.
    void requestPath_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QVariant>("time");
        QTest::addColumn<QVariant>("exclusions");
        QTest::addColumn<QVariant>("extend");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cacheKey");
        const QVariant none;
        QTest::newRow("as the weather service asks") << -33.8688 << 151.2093 << none << none << none
                                                     << key + "/-33.868800,151.209300?units=si"
                                                     << "-33.87,151.21?units=si";
        QTest::newRow("time") << 52.52 << 13.405 << QVariant(1767225600.4) << none << none
                              << key + "/52.520000,13.405000,1767225600?units=si" << "52.52,13.40,1767225600?units=si";
        // An empty exclusion list still adds exclude= with no value, whereas an absent list adds
        // nothing.
        QTest::newRow("empty exclusions") << 1.0 << 2.0 << none << QVariant(QStringList()) << none
                                          << key + "/1.000000,2.000000?exclude=&units=si" << "1.00,2.00?exclude=&units=si";
        // Parameters appear in the order exclude, extend, units, and exclusions are joined with
        // commas.
        QTest::newRow("everything") << 1.0 << -2.0 << none << QVariant(QStringList { "minutely", "alerts" })
                                    << QVariant(QStringLiteral("hourly"))
                                    << key + "/1.000000,-2.000000?exclude=minutely,alerts&extend=hourly&units=si"
                                    << "1.00,-2.00?exclude=minutely,alerts&extend=hourly&units=si";
    }
    void requestPath()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QVariant, time);
        QFETCH(QVariant, exclusions);
        QFETCH(QVariant, extend);
        QFETCH(QString, path);
        QFETCH(QString, cacheKey);
        // Setting the units makes units=si end every expected path.
        m_nimbrel->setUnits(QStringLiteral("si"));
        const QString built = m_nimbrel->urlString(
            latitude, longitude, time.isValid() ? std::optional<double>(time.toDouble()) : std::nullopt,
            exclusions.isValid() ? std::optional<QStringList>(exclusions.toStringList()) : std::nullopt,
            extend.isValid() ? std::optional<QString>(extend.toString()) : std::nullopt);
        QCOMPARE(built, path);
        // The cache key replaces the key and coordinates with two-decimal coordinates and keeps
        // the query. Points that round alike therefore share one entry.
        QCOMPARE(Nimbrel::cacheKeyForURLString(built, latitude, longitude), cacheKey);
    }

    // An invalid setting (7) before any valid one sends no query at all. With the setting removed,
    // units=auto is sent. Values 1 to 4 map to us, si, ca and uk, while -1 and 7 keep the last
    // valid choice, uk.
    void unitsFollowTheSettingAndKeepTheLastValidOne()
    {
        answerForecastsAt(QStringLiteral("10.000000,20.000000"));
        m_defaults->setValue(NimbrelDefaultsKeys::UnitsType, 7);
        request(10, 20);
        QCOMPARE(m_server->requests().last().query, QString());
        m_defaults->remove(NimbrelDefaultsKeys::UnitsType);
        // With the cache off, every request reaches the server, so last() always reflects it. The
        // -1 and 7 rows repeat uk and would otherwise be served from the cache.
        m_nimbrel->setCacheEnabled(false);
        request(10, 20);
        QCOMPARE(m_server->requests().last().query, QStringLiteral("units=auto"));
        for (const auto &[type, units] : { std::pair { 1, "us" }, { 2, "si" }, { 3, "ca" }, { 4, "uk" },
                                           { -1, "uk" }, { 7, "uk" } }) {
            m_defaults->setValue(NimbrelDefaultsKeys::UnitsType, type);
            request(10, 20);
            QCOMPARE(m_server->requests().last().query, QStringLiteral("units=") + units);
        }
    }

    // 22:59 UTC is 23:59 in Berlin. The entry expires at the next local midnight, 23:00 UTC, one
    // minute later.
    void cacheServesNearbyPointsUntilLocalMidnight()
    {
        // 23:59 in Berlin.
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(22, 59), Qt::UTC));
        answerForecastsAt(QStringLiteral("52.001000,13.004000"));
        auto [first, failure] = request(52.001, 13.004);
        QVERIFY2(first, qPrintable(failure));
        QCOMPARE(first->toObject().value("offset").toInt(), 1);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests()[0].headers.value("user-agent"), HttpClient::userAgent());

        // Another point that agrees to the hundredth shares the entry; no request goes out.
        auto [second, _] = request(52.004, 13.001);
        QVERIFY(second);
        QCOMPARE(*second, *first);
        QCOMPARE(m_server->requests().size(), 1);

        const auto domain = m_defaults->persistentDomain(NimbrelConstants::CacheDomain);
        QVERIFY(domain);
        // There is exactly one key: both points round to 52.00,13.00, and with no units set the
        // query is units=auto.
        QCOMPARE(domain->keys(), QStringList { QStringLiteral("52.00,13.00?units=auto") });
        // objectForArchive decodes the stored bytes back into the entry that holds the expiry.
        const auto entry = Nimbrel::objectForArchive(domain->value("52.00,13.00?units=auto").toByteArray());
        QVERIFY(entry);
        QCOMPARE(entry->value("ExpiresAt").toDateTime(), QDateTime(QDate(2026, 3, 14), QTime(23, 0), Qt::UTC));

        Clock::shared().advance(60 * 1000); // to 00:00 exactly
        QCOMPARE(Clock::shared().now(), QDateTime(QDate(2026, 3, 14), QTime(23, 0), Qt::UTC));
        // Reaching the expiry instant exactly counts as expired, so a second request reaches the
        // server.
        request(52.001, 13.004); // the expiry itself is a miss
        QCOMPARE(m_server->requests().size(), 2);
    }

    // An error body sent with status 200 still goes to the success callback but is not stored, so
    // both requests reach the server.
    void onlyForecastAnswersAreCached()
    {
        answerForecastsAt(QStringLiteral("1.000000,1.000000"), R"({"code": 400, "error": "The given location is invalid."})");
        auto [answer, failure] = request(1, 1);
        QVERIFY(answer); // handed on as the service sent it
        QVERIFY(!m_defaults->persistentDomain(NimbrelConstants::CacheDomain)->contains("1.00,1.00?units=auto"));
        request(1, 1);
        QCOMPARE(m_server->requests().size(), 2);

        // An answer with only an hourly block is stored. The second of these two requests is
        // served from the cache, so the count stops at 3.
        answerForecastsAt(QStringLiteral("1.000000,1.000000"), R"({"hourly": {"data": []}})");
        request(1, 1);
        request(1, 1);
        QCOMPARE(m_server->requests().size(), 3);
    }

    void switchedOffCacheAlwaysFetches()
    {
        answerForecastsAt(QStringLiteral("2.000000,2.000000"));
        m_nimbrel->setCacheEnabled(false);
        request(2, 2);
        request(2, 2);
        QCOMPARE(m_server->requests().size(), 2);
        // With the cache off, nothing is written and the domain set up in init stays empty.
        QVERIFY(m_defaults->persistentDomain(NimbrelConstants::CacheDomain)->isEmpty());
    }

    void failuresNeverLogTheKey()
    {
        // Verbose logging makes the client log its checking, caching and found-in-cache lines.
        // Those lines, together with both failure texts, are then searched for the key.
        m_defaults->setValue(NimbrelDefaultsKeys::VerboseLog, true);
        capturedLog().clear();
        qInstallMessageHandler(capture);
        // A 403 answer reaches the failure callback, and messageForError includes the status in
        // its text.
        answerForecastsAt(QStringLiteral("3.000000,3.000000"), R"({"error": "daily limit"})", 403);
        auto [answer, failure] = request(3, 3);
        answerForecastsAt(QStringLiteral("4.000000,4.000000"));
        request(4, 4);
        request(4, 4);
        // Destroying the server makes the next request fail at the connection, which yields a
        // second kind of failure text.
        m_server.reset(); // nothing listens any more
        auto [lost, connectionFailure] = request(5, 5);
        qInstallMessageHandler(nullptr);

        QVERIFY(!answer);
        QVERIFY(failure.contains("403"));
        QVERIFY(!lost);
        QVERIFY(!connectionFailure.isEmpty());
        // Appending through the reference also extends capturedLog itself. The copy then holds
        // every log line plus both failure texts.
        const QStringList log = capturedLog() << failure << connectionFailure;
        // Log lines name the coordinates part of the path and the cache key, never the key segment
        // itself.
        QVERIFY(log.contains("Nimbrel: Checking forecast for 4.000000,4.000000?units=auto"));
        QVERIFY(log.contains("Nimbrel: Caching item for 4.00,4.00?units=auto"));
        QVERIFY(log.contains("Nimbrel: Found cached item for 4.00,4.00?units=auto"));
        for (const QString &line : log)
            QVERIFY2(!line.contains(key), qPrintable(line));
    }

    void onlySecureServicesAreUsed()
    {
        // A plain http base address with a host name that is not loopback is refused before any
        // connection is made, and the refusal arrives as HttpError::Refused.
        HttpClient plain(QUrl(QStringLiteral("http://weather.invalid/forecast/")));
        Nimbrel nimbrel(*m_defaults, plain);
        std::optional<HttpError> error;
        // The success callback is left empty because only the failure callback is expected to run.
        nimbrel.getForecast(1, 1, std::nullopt, std::nullopt, std::nullopt, {},
                            [&](const HttpError &e) { error = e; });
        // QTRY_VERIFY keeps the event loop running until the failure callback has set error.
        QTRY_VERIFY(error);
        QCOMPARE(error->kind, HttpError::Refused);
        QVERIFY(HttpClient::isAllowedUrl(QUrl("https://weather.invalid/")));
        // https is accepted, and so is http to a loopback IP address. A host name that merely
        // begins with "localhost" is rejected, as is a file URL.
        QVERIFY(HttpClient::isAllowedUrl(QUrl("http://127.0.0.1:8080/")));
        QVERIFY(!HttpClient::isAllowedUrl(QUrl("http://localhost.evil.invalid/")));
        QVERIFY(!HttpClient::isAllowedUrl(QUrl("file:///etc/passwd")));
    }

    void badKeySettingFallsBackToTheShippedKey()
    {
        // A key containing path characters is not used, and apiKey() returns the default instead.
        // A 32-character hexadecimal key becomes the first path segment.
        m_defaults->setValue(NimbrelDefaultsKeys::APIKey, QStringLiteral("../../admin"));
        QCOMPARE(m_nimbrel->apiKey(), key);
        m_defaults->setValue(NimbrelDefaultsKeys::APIKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
        QVERIFY(m_nimbrel->urlString(1, 1).startsWith("0123456789abcdef0123456789abcdef/"));
    }

    void precipitationIntensity_data()
    {
        // A float column, so each intensity is compared in single precision. The rows sit on the
        // band edges: below 0.002 is None, then 0.002 Very light, 0.05 Light, 0.1 Moderate and 0.4
        // Heavy.
        QTest::addColumn<float>("intensity");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0f << "None";
        QTest::newRow("0.0019") << 0.0019f << "None";
        QTest::newRow("0.002") << 0.002f << "Very light";
        QTest::newRow("0.05") << 0.05f << "Light";
        QTest::newRow("0.1") << 0.1f << "Moderate";
        QTest::newRow("0.4") << 0.4f << "Heavy";
    }
    void precipitationIntensity()
    {
        QFETCH(float, intensity);
        QFETCH(QString, text);
        QCOMPARE(Nimbrel::descriptionForPrecipIntensity(intensity), text);
    }
};

QTEST_GUILESS_MAIN(tst_Nimbrel)
#include "tst_Nimbrel.moc"
