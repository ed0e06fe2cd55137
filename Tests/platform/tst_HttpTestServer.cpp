// SPDX-License-Identifier: MIT
#include "support/HttpTestServer.h"

#include <QSignalSpy>
#include <QTest>

// These tests check HttpTestServer directly with a plain QNetworkAccessManager, without
// HttpClient.
class tst_HttpTestServer : public QObject
{
    Q_OBJECT
private:
    // A single manager serves every request in this test object.
    QNetworkAccessManager m_network;

    // Sends a GET with the given User-Agent and parents the reply to the test object, so the reply
    // is deleted together with it.
    QNetworkReply *get(const QUrl &url, const QByteArray &agent = "tester/1.0")
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, agent);
        QNetworkReply *reply = m_network.get(request);
        reply->setParent(this);
        return reply;
    }

private Q_SLOTS:
    void answersByPathAndRecordsRequests()
    {
        HttpTestServer server;
        QVERIFY(server.isListening());
        server.setAnswer("/forecast/KEY/1.000000,2.000000", { 200, R"({"daily":{}})" });
        // The queued 503 is served once, before the standing answer, so the first request gets 503
        // and the second gets 200.
        server.queueAnswer("/forecast/KEY/1.000000,2.000000", { 503, "busy", "text/plain" });

        // The query string is not part of the path used to choose an answer, so both queries reach
        // the same answer.
        QNetworkReply *first = get(server.url("/forecast/KEY/1.000000,2.000000?units=si"));
        QTRY_VERIFY(first->isFinished());
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
        QNetworkReply *second = get(server.url("/forecast/KEY/1.000000,2.000000?units=us"));
        QTRY_VERIFY(second->isFinished());
        QCOMPARE(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(second->readAll(), QByteArray(R"({"daily":{}})"));
        // A path with no answer set gets a 404.
        QNetworkReply *missing = get(server.url("/other"));
        QTRY_VERIFY(missing->isFinished());
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        const auto requests = server.requests();
        // All three requests are recorded, including the 404, and each record splits path and
        // query while target keeps the raw request target.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[0].path, QString("/forecast/KEY/1.000000,2.000000"));
        QCOMPARE(requests[0].query, QString("units=si"));
        QCOMPARE(requests[1].target, QByteArray("/forecast/KEY/1.000000,2.000000?units=us"));
        // Recorded header names are stored in lower case.
        QCOMPARE(requests[0].headers.value("user-agent"), QByteArray("tester/1.0"));
    }

    void postBodyAndDelayedAnswer()
    {
        HttpTestServer server;
        // The fifth field delays the answer by 200 ms, and X-Extra is sent as an extra response
        // header.
        server.setAnswer("/slow", { 200, "done", "text/plain", { { "X-Extra", "1" } }, 200 });
        QNetworkRequest request(server.url("/slow"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *reply = m_network.post(request, QByteArray(100000, 'x'));
        reply->setParent(this);
        QTRY_VERIFY(reply->isFinished());
        // The check uses 150 ms, below the 200 ms delay.
        QVERIFY(timer.elapsed() >= 150);
        QCOMPARE(reply->readAll(), QByteArray("done"));
        QCOMPARE(reply->rawHeader("X-Extra"), QByteArray("1"));
        QVERIFY(server.waitForRequests(1));
        // The whole 100,000-byte POST body is recorded.
        QCOMPARE(server.requests().first().body.size(), 100000);
    }
};

QTEST_GUILESS_MAIN(tst_HttpTestServer)
#include "tst_HttpTestServer.moc"
