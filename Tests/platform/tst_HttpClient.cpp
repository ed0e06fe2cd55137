// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "support/HttpTestServer.h"

#include <QSignalSpy>
#include <QTest>

// These tests drive HttpClient against a local HttpTestServer and check both the callbacks and
// what the server recorded.
class tst_HttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a frozen shared Clock from silentServerTimesOut cannot
    // carry over into later tests.
    void cleanup() { Clock::shared().unfreeze(); }

    void byteAnswersCarryStatusAndHeaders()
    {
        HttpTestServer server;
        // The explicit length 10 keeps the whole byte literal, including its leading non-ASCII
        // byte; /cached.png has only a queued answer.
        server.setAnswer("/tile.png", { 200, QByteArray("\x89PNG-bytes", 10), "image/png", { { "ETag", "\"v1\"" } } });
        server.queueAnswer("/cached.png", { 304, {}, "image/png", {} });
        HttpClient client;
        std::optional<HttpResponse> tile;
        std::optional<HttpResponse> notModified;
        HttpClient::Options options;
        options.headers = { { "If-None-Match", "\"v1\"" } };
        // The first request passes an empty failure callback and default options, while the second
        // sends the If-None-Match header through Options.headers.
        client.getBytes(server.url("/tile.png"), [&](const HttpResponse &response) { tile = response; }, {}, {});
        client.getBytes(
            server.url("/cached.png"), [&](const HttpResponse &response) { notModified = response; }, {}, options);
        // QTRY_VERIFY spins the event loop until both answers have arrived or its default timeout
        // expires.
        QTRY_VERIFY(tile && notModified);
        QCOMPARE(tile->statusCode, 200);
        QCOMPARE(tile->body, QByteArray("\x89PNG-bytes", 10));
        // The lower-case name finds the "ETag" header, so response header lookup ignores case.
        QCOMPARE(tile->header("etag"), QByteArray("\"v1\""));
        QCOMPARE(notModified->statusCode, 304);
        const auto requests = server.requests();
        // The two requests may reach the server in either order, so the revalidation is found by
        // its path rather than by index.
        const auto revalidation = std::find_if(requests.begin(), requests.end(),
                                               [](const auto &request) { return request.path == "/cached.png"; });
        QCOMPARE(revalidation->headers.value("if-none-match"), QByteArray("\"v1\""));
        // The server records header names in lower case, and the client sends its own User-Agent
        // with a fixed prefix.
        QVERIFY(revalidation->headers.value("user-agent").startsWith("Larkway/"));
    }

    // A body over the cap fails, whether the server announces its length or not; one at the cap passes.
    void answersOverTheCapFail()
    {
        HttpTestServer server;
        // With a cap of 1000, /big is one byte over, /fits is exactly at the cap, and big.json is
        // 1002 bytes and is fetched through get relative to the base URL.
        server.setAnswer("/big", { 200, QByteArray(1001, 'x'), "application/octet-stream", {} });
        server.setAnswer("/fits", { 200, QByteArray(1000, 'x'), "application/octet-stream", {} });
        server.setAnswer("/big.json", { 200, "[" + QByteArray(1000, ' ') + "]", "application/json", {} });
        HttpClient client(server.url("/"));
        HttpClient::Options options;
        options.maximumSize = 1000;
        QList<HttpError::Kind> failures;
        int successes = 0;
        auto failed = [&](const HttpError &error) { failures.append(error.kind); };
        client.getBytes(server.url("/big"), [&](const HttpResponse &) { ++successes; }, failed, options);
        client.getBytes(server.url("/fits"), [&](const HttpResponse &) { ++successes; }, failed, options);
        client.get("big.json", [&](const QJsonValue &) { ++successes; }, failed, options);
        // Waits until all three requests have reported, whether through success or failure.
        QTRY_COMPARE(failures.size() + successes, 3);
        QCOMPARE(successes, 1);
        // Both failures are TooLarge, so the order in which they arrive does not matter.
        QCOMPARE(failures, (QList<HttpError::Kind> { HttpError::TooLarge, HttpError::TooLarge }));
    }

    // A cancelled request runs neither callback, whether it was sent or refused; the others go on.
    void cancelStopsOneRequest()
    {
        HttpTestServer server;
        // The fifth field delays the answer by 300 ms, which leaves time to cancel the first
        // request after it has reached the server.
        server.setAnswer("/slow", { 200, "[1]", "application/json", {}, 300 });
        HttpClient client(server.url("/"));
        QStringList completed;
        auto record = [&](const QString &name) {
            // The inner lambda captures the list by reference and the name by value, so each
            // callback appends its own name after record returns.
            return [&completed, name](const QJsonValue &) { completed << name; };
        };
        auto failed = [&](const HttpError &) { completed << "failed"; };
        const auto first = client.get("slow", record("first"), failed);
        client.get("slow", record("second"), failed);
        // This client's base URL is not the test server; its request is cancelled at once, before
        // the event loop runs, and cancel must return true.
        HttpClient refusing(QUrl("http://example.org/"));
        const auto refused = refusing.get("x", record("refused"), failed);
        QVERIFY(refusing.cancel(refused));
        // Both slow requests must reach the server first, so the cancel below applies to a request
        // that has already been sent.
        QVERIFY(server.waitForRequests(2));
        QVERIFY(client.cancel(first));
        QTRY_COMPARE(completed, QStringList { "second" });
        // The extra 50 ms give a late callback for the cancelled request time to appear if one
        // were coming.
        QTest::qWait(50);
        QCOMPARE(completed, QStringList { "second" });
        // Cancelling the same handle a second time returns false, and no requests are left in
        // flight.
        QVERIFY(!client.cancel(first));
        QCOMPARE(client.requestsInFlight(), 0);
    }

    // A server that sends nothing for the transfer timeout (by Clock) fails the request as timed out;
    // the reply it ended is not read, so nothing is printed.
    void silentServerTimesOut()
    {
        // Time stands still once the clock is frozen, so the transfer timeout can fire only when
        // the test advances it.
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
        HttpTestServer server;
        // A delay of the largest int means the answer never arrives while the test runs.
        server.setAnswer("/silent", { 200, "[1]", "application/json", {}, std::numeric_limits<int>::max() });
        HttpClient client(server.url("/"));
        // Any warning with at least one character fails the test, which is how the test checks
        // that nothing is printed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        std::optional<HttpError> failure;
        int successes = 0;
        client.get(
            "silent", [&](const QJsonValue &) { ++successes; }, [&](const HttpError &error) { failure = error; });
        QVERIFY(server.waitForRequests(1, 60000));
        // One millisecond short of the timeout, processing events must not fail the request; the
        // next millisecond reaches the timeout exactly.
        Clock::shared().advance(HttpClient::TransferTimeoutMSecs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!failure);
        Clock::shared().advance(1);
        QTRY_VERIFY(failure);
        QCOMPARE(failure->kind, HttpError::Network);
        QCOMPARE(failure->description, QStringLiteral("The request timed out"));
        QCOMPARE(successes, 0);
        QCOMPARE(client.requestsInFlight(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_HttpClient.moc"
