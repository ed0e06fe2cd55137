// SPDX-License-Identifier: MIT
#include "support/HttpTestServer.h"

#include <QDeadlineTimer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// The text that follows the status code in the status line; any code not listed gets "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

}

HttpTestServer::HttpTestServer(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QTcpServer>())
{
    // Listening starts at construction, so port() and url() are usable as soon as the object
    // exists.
    listen();
}

HttpTestServer::HttpTestServer(const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
{
    // QSslServer is a QTcpServer, so the rest of the class uses m_server the same way for both
    // kinds; the configuration is set before listening.
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    listen();
}

void HttpTestServer::listen()
{
    // A TLS connection is pending once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal can stand for several connections, so all pending ones are taken.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            m_buffers.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            // The socket is released with deleteLater because this runs from its own signal.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
    // Port 0 lets the system choose a free port, on the loopback address only.
    m_server->listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer()
{
    // Connections still open close while the server is destroyed, after the buffer table is gone:
    // they must no longer reach it.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets)
        disconnect(socket, nullptr, this, nullptr);
}

QUrl HttpTestServer::url(const QString &path) const
{
    const bool tls = qobject_cast<QSslServer *>(m_server.get()) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? "https" : "http").arg(port()).arg(path));
}

void HttpTestServer::setAnswer(const QString &path, const Answer &answer)
{
    // A second answer for the same path replaces the first.
    m_answers.insert(path, answer);
}

void HttpTestServer::queueAnswer(const QString &path, const Answer &answer)
{
    // The deque is made on the path's first use; answers go out first in, first out.
    m_queued[path].push_back(answer);
}

bool HttpTestServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // qWait runs the event loop, so requests keep arriving and are recorded while this waits.
    while (m_requests.size() < count && !deadline.hasExpired())
        QTest::qWait(5);
    return m_requests.size() >= count;
}

void HttpTestServer::readFrom(QTcpSocket *socket)
{
    // Data may come in several pieces; it gathers per socket until the header and body are
    // complete.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // "GET /reverse?lat=1 HTTP/1.1" gives method GET, path "/reverse" and query "lat=1"; lines
    // split on '\n' and are trimmed of their '\r'.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const qsizetype queryStart = request.target.indexOf('?');
    request.path = QString::fromLatin1(queryStart < 0 ? request.target : request.target.left(queryStart));
    request.query = queryStart < 0 ? QString() : QString::fromLatin1(request.target.mid(queryStart + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A header needs a non-empty name; names are lowered, so a lookup by "content-length"
        // matches any spelling.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unreadable length counts as 0, so such a request is complete at the end of its
    // header. For a header ending at 120 and a length of 10, 134 bytes are needed.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return; // the body is still coming
    request.body = buffer.mid(headerEnd + 4, length);
    // Each connection gets one answer, so bytes after the body are dropped.
    buffer.clear();
    m_requests << request;
    // The request is recorded before the answer goes, so waitForRequests sees it even when the
    // answer is delayed.
    answer(socket, request);
}

void HttpTestServer::answer(QTcpSocket *socket, const Request &request)
{
    Answer answer;
    auto queued = m_queued.find(request.path);
    // A queued answer for the exact path is used once and wins over the set answer; the query
    // never takes part in the match.
    if (queued != m_queued.end() && !queued->empty()) {
        answer = queued->front();
        queued->pop_front();
    } else if (m_answers.contains(request.path)) {
        answer = m_answers.value(request.path);
    } else {
        answer.status = 404;
        answer.contentType = "text/plain";
        answer.body = "not found";
    }

    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    response += "Content-Type: " + answer.contentType + "\r\n";
    if (answer.sendsLength)
        response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    // Every answer closes its connection, which is why one request per connection is enough.
    response += "Connection: close\r\n";
    for (const auto &header : answer.headers)
        response += header.first + ": " + header.second + "\r\n";
    response += "\r\n";
    // A HEAD answer keeps the headers, including the body's length, but not the body.
    if (request.method != "HEAD")
        response += answer.body;

    // A delayed answer can outlive its socket; send then does nothing.
    QPointer<QTcpSocket> target(socket);
    auto send = [target, response] {
        if (!target)
            return;
        target->write(response);
        // Qt closes the connection only after the pending bytes are written.
        target->disconnectFromHost();
    };
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, this, send);
    else
        send();
}
