// SPDX-License-Identifier: MIT
#include "library/VLBackgroundPropertyListDownloader.h"
#include "platform/Clock.h"
#include "platform/DataDownload.h"
#include "platform/PropertyList.h"

#include "support/HttpTestServer.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every test serves its list from this one path on its own test server.
const QString ListPath = QStringLiteral("/versionsdeluxe.plist");

// A failed serialization gives an empty body, so a bad test value shows up as an empty answer
// rather than a crash.
QByteArray plist(const QVariant &value, PropertyList::Format format = PropertyList::Format::Xml)
{
    return PropertyList::serialize(value, format).value_or(QByteArray());
}

// Each answer is marked as a property list, and the status defaults to 200.
HttpTestServer::Answer answer(const QByteArray &body, int status = 200)
{
    HttpTestServer::Answer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = "application/x-plist";
    return answer;
}

// The threads of this process.
int threadCount()
{
    // On Linux each entry under /proc/self/task is one thread of the process, so counting the
    // entries counts the threads.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The deliveries a download made.
struct Deliveries
{
    // objects and contexts are appended together, so the same index in each belongs to one
    // delivery.
    QList<std::optional<QVariant>> objects;
    QVariantList contexts;

    VLBackgroundPropertyListDownloader::DoneCallback callback()
    {
        // The callback captures this, so the Deliveries must outlive the download. In these tests
        // it stays on the stack until waitForOne returns.
        return [this](const QUrl &, const std::optional<QVariant> &object, const QVariant &context) {
            objects << object;
            contexts << context;
        };
    }
    // Waits until the downloader has delivered and deleted itself: nothing can follow.
    bool waitForOne(VLBackgroundPropertyListDownloader *downloader)
    {
        // The QPointer becomes null once the downloader is deleted, which is how its end is seen.
        const QPointer<VLBackgroundPropertyListDownloader> alive(downloader);
        // The wait needs both a delivery and the downloader's deletion, for up to 60 seconds. A
        // second delivery can therefore not arrive after the check.
        const bool done = QTest::qWaitFor([&] { return !objects.isEmpty() && !alive; }, 60000);
        // Exactly one delivery must have been made; a second one fails the test.
        return done && objects.size() == 1;
    }
};

}

class tst_VLBackgroundPropertyListDownloader : public QObject
{
    Q_OBJECT
    int m_threads = 0;

private Q_SLOTS:
    // Frozen time: no download of these tests times out unless the test moves time on, however
    // slowly the machine runs.
    void init() { Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC)); }
    // The thread count is taken once, before any test runs, as the baseline for cleanupTestCase.
    void initTestCase() { m_threads = threadCount(); }
    // Unfreezing after each test lets real time run between tests; init freezes the clock again
    // before the next one.
    void cleanup() { Clock::shared().unfreeze(); }
    // Each download's network thread ends after it, and a slow machine may take longer than the
    // network access manager waits for it; OpenSSL frees a thread's random generators only when the
    // thread ends, so one still running at exit shows as a leak in the sanitized run.
    void cleanupTestCase() { QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= m_threads, 60000); }

    void deliversTheRootObject_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QVariantMap list { { QStringLiteral("Larkway"), QVariantMap { { QStringLiteral("1"), 1 } } } };
        QTest::newRow("xml") << plist(list) << 200;
        QTest::newRow("binary") << plist(list, PropertyList::Format::Binary) << 200;
        // The status is not looked at: a list is a list.
        QTest::newRow("error status") << plist(list) << 500;
    }
    void deliversTheRootObject()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        HttpTestServer server;
        server.setAnswer(ListPath, answer(body, status));
        QObject target;
        Deliveries deliveries;
        // The requested type is a map, and the context string must come back unchanged with the
        // delivery.
        QVERIFY(deliveries.waitForOne(VLBackgroundPropertyListDownloader::beginDownloadOfPropertyListWithURL(
            server.url(ListPath), &target, deliveries.callback(), QStringLiteral("context"), QMetaType::QVariantMap)));
        QVERIFY(deliveries.objects[0].has_value());
        // The nested value is read back through toLongLong and compared as an integer.
        QCOMPARE(deliveries.objects[0]->toMap().value("Larkway").toMap().value("1").toLongLong(), 1);
        QCOMPARE(deliveries.contexts[0], QVariant(QStringLiteral("context")));
    }

    // Each failure is one warning, and no other, and one delivery of none.
    void failuresDeliverNone_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sendsLength");
        QTest::addColumn<bool>("silent"); // the server never answers
        QTest::addColumn<QString>("warning");
        // The padding is 1100 * 1024 characters, large enough that both size rows expect the "too
        // large" warning.
        const QByteArray large = plist(QVariantMap { { QStringLiteral("pad"), QString(1100 * 1024, u'x') } });
        QTest::newRow("empty body") << QByteArray() << true << false
                                    << "Couldn't convert plist data into object: the answer is empty";
        QTest::newRow("no property list") << QByteArray("<html>Not Found</html>") << true << false
                                          << "Couldn't convert plist data into object: the answer is no property list";
        QTest::newRow("array root") << plist(QVariantList { 1, 2 }) << true << false
                                    << "Final downloaded object is of class array, but we wanted something like the "
                                       "class dictionary";
        // With sendsLength the size is announced up front. Without it, the limit must be enforced
        // while the body is still arriving.
        QTest::newRow("over the size, announced")
            << large << true << false << "URL download failed: The answer is too large";
        QTest::newRow("over the size, streamed")
            << large << false << false << "URL download failed: The answer is too large";
        // The delay is set so the server never answers, and only moving the frozen clock can end
        // the download.
        QTest::newRow("silent server") << plist(QVariantMap()) << true << true
                                       << "URL download failed: The request timed out";
    }
    void failuresDeliverNone()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, sendsLength);
        QFETCH(bool, silent);
        QFETCH(QString, warning);
        HttpTestServer server;
        HttpTestServer::Answer reply = answer(body);
        reply.sendsLength = sendsLength;
        reply.delayMs = silent ? std::numeric_limits<int>::max() : 0;
        server.setAnswer(ListPath, reply);
        QObject target;
        Deliveries deliveries;
        // ignoreMessage takes the expected warning once, and failOnWarning on "." fails on any
        // other warning, so each row yields exactly that one warning.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        // This dictionary-typed entry point hands over an optional map, which the callback wraps
        // as an optional QVariant so waitForOne can count it.
        auto *downloader = VLBackgroundPropertyListDownloader::beginBackgroundDownloadOfDictionaryWithContentsOfURL(
            server.url(ListPath), &target,
            [&deliveries](const QUrl &, const std::optional<QVariantMap> &list, const QVariant &) {
                deliveries.objects << (list ? std::optional<QVariant>(*list) : std::nullopt);
            },
            {});
        if (silent) {
            // The clock moves only after the request has reached the server, so the download is
            // known to have started.
            QVERIFY(server.waitForRequests(1, 60000));
            // One millisecond short of TransferTimeoutMSecs, no delivery may happen yet. Advancing
            // the last millisecond then triggers the timeout.
            Clock::shared().advance(DataDownload::TransferTimeoutMSecs - 1);
            QCoreApplication::processEvents();
            QVERIFY(deliveries.objects.isEmpty());
            Clock::shared().advance(1);
        }
        QVERIFY(deliveries.waitForOne(downloader));
        QVERIFY(!deliveries.objects[0].has_value());
    }

    // Plain HTTP is for 127.0.0.1 only, and a redirect may not lead away from what is allowed.
    void refusedAddressesAreNotFetched_data()
    {
        QTest::addColumn<QString>("location"); // empty: the list's own address is refused
        QTest::addColumn<QString>("address");
        // This host name never resolves. The address must be refused before any request, so the
        // server sees none.
        QTest::newRow("plain http elsewhere") << QString() << QStringLiteral("http://updates.larkway.invalid/list");
        QTest::newRow("file") << QString() << QStringLiteral("file:///etc/hostname");
        QTest::newRow("redirect to plain http elsewhere")
            << QStringLiteral("http://updates.larkway.invalid/list") << QString();
        QTest::newRow("redirect to a file") << QStringLiteral("file:///etc/hostname") << QString();
    }
    void refusedAddressesAreNotFetched()
    {
        QFETCH(QString, location);
        QFETCH(QString, address);
        HttpTestServer server;
        // The list path answers with a 301 to the row's location. For the redirect rows the first
        // request reaches the server, which is why one request is expected there and none
        // otherwise.
        HttpTestServer::Answer redirect = answer({}, 301);
        redirect.headers << qMakePair(QByteArray("Location"), location.toUtf8());
        server.setAnswer(ListPath, redirect);
        QObject target;
        Deliveries deliveries;
        // The pattern accepts any reason after the prefix, since only the refusal matters.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^URL download failed: ")));
        QVERIFY(deliveries.waitForOne(VLBackgroundPropertyListDownloader::beginDownloadOfPropertyListWithURL(
            address.isEmpty() ? server.url(ListPath) : QUrl(address), &target, deliveries.callback(), {},
            QMetaType::QVariantMap)));
        QVERIFY(!deliveries.objects[0].has_value());
        QCOMPARE(server.requests().size(), address.isEmpty() ? 1 : 0);
    }

    // Every check asks the server again, and sends nothing it was given before.
    void noCacheNoCookies()
    {
        HttpTestServer server;
        HttpTestServer::Answer list = answer(plist(QVariantMap()));
        // The server sets a cookie and allows caching for an hour. The second round must still
        // reach the server, and no request may carry a cookie.
        list.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("visitor=42"))
                     << qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600"));
        server.setAnswer(ListPath, list);
        QObject target;
        // The same target serves both rounds, and each round gets fresh Deliveries.
        for (int round = 0; round < 2; ++round) {
            Deliveries deliveries;
            QVERIFY(deliveries.waitForOne(VLBackgroundPropertyListDownloader::beginDownloadOfPropertyListWithURL(
                server.url(ListPath), &target, deliveries.callback(), {}, QMetaType::QVariantMap)));
            QVERIFY(deliveries.objects[0].has_value());
        }
        QCOMPARE(server.requests().size(), 2);
        for (const HttpTestServer::Request &request : server.requests())
            QVERIFY(!request.headers.contains("cookie"));
    }

    void goneTargetHearsNothing()
    {
        HttpTestServer server;
        // The 100 ms delay keeps the answer pending while the target is deleted.
        HttpTestServer::Answer slow = answer(plist(QVariantMap()));
        slow.delayMs = 100;
        server.setAnswer(ListPath, slow);
        bool called = false;
        auto target = std::make_unique<QObject>();
        VLBackgroundPropertyListDownloader::beginDownloadOfPropertyListWithURL(
            server.url(ListPath), target.get(),
            [&called](const QUrl &, const std::optional<QVariant> &, const QVariant &) { called = true; }, {},
            QMetaType::QVariantMap);
        // The target is deleted only once the request has arrived, so the download is in flight at
        // that moment.
        QVERIFY(server.waitForRequests(1));
        target.reset();
        // The test waits three times the delay for a callback that must never come.
        QTest::qWait(300);
        QVERIFY(!called);
    }

    // Over HTTPS the server's certificate must be trusted; its checks are never turned off.
    void https_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted certificate") << true;
        QTest::newRow("unknown certificate") << false;
    }
    void https()
    {
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"),
                "-out", dir.filePath("cert.pem") });
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile certFile(dir.filePath("cert.pem"));
        QFile keyFile(dir.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
        QVERIFY(!certificate.isNull() && !key.isNull());

        // The server takes the default TLS settings plus this certificate and key, which makes its
        // URL https.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        HttpTestServer server(tls);
        server.setAnswer(ListPath, answer(plist(QVariantMap { { QStringLiteral("Larkway"), QVariantMap() } })));
        QVERIFY(server.url().scheme() == QLatin1String("https"));

        // The default configuration is saved so it can be restored right after the download and
        // before QVERIFY. A failure then cannot leave the certificate trusted for later tests.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration client = original;
            // Adding the self-signed certificate as a CA to the process default is what lets the
            // client side accept it. In the untrusted case nothing changes, and the handshake
            // fails with the expected warning.
            client.addCaCertificate(certificate);
            QSslConfiguration::setDefaultConfiguration(client);
        } else {
            QTest::ignoreMessage(QtWarningMsg, "URL download failed: A secure connection could not be made");
        }
        QObject target;
        Deliveries deliveries;
        const bool one = deliveries.waitForOne(VLBackgroundPropertyListDownloader::beginDownloadOfPropertyListWithURL(
            server.url(ListPath), &target, deliveries.callback(), {}, QMetaType::QVariantMap));
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY(one);
        // An object is delivered only when the certificate was trusted.
        QCOMPARE(deliveries.objects[0].has_value(), trusted);
    }
};

QTEST_GUILESS_MAIN(tst_VLBackgroundPropertyListDownloader)
#include "tst_VLBackgroundPropertyListDownloader.moc"
