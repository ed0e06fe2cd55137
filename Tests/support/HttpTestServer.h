// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <memory>

class QSslConfiguration;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests of web-service clients: canned answers by path,
// and a record of every request it got. Each connection gets one answer and is closed.
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // wait this long (real time) before answering
        bool sendsLength = true; // without a Content-Length the body ends when the connection closes
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QString path; // without the query, still percent-encoded
        QString query;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit HttpTestServer(QObject *parent = nullptr); // listens on a free port at once
    // The same over TLS with the configuration's certificate and key.
    explicit HttpTestServer(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~HttpTestServer() override;

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    // "http://127.0.0.1:<port>" (https over TLS) followed by the path.
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Answers every request for the path, whatever its query. Unknown paths answer 404.
    void setAnswer(const QString &path, const Answer &answer);
    // Answers the next request for the path only, ahead of the set answer; queued answers go in order.
    void queueAnswer(const QString &path, const Answer &answer);

    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until at least count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

private:
    void listen();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Answer> m_answers;
    QHash<QString, std::deque<Answer>> m_queued;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
