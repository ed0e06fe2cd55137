// SPDX-License-Identifier: MIT
#include "platform/HttpClient.h"

#include "platform/ReplyTimeout.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

// QNetworkReply::errorString() names the URL, which may carry a secret (an API key): use the
// reason alone.
QString HttpClient::describeFailure(int networkError, int status, const QByteArray &reason)
{
    // A positive status wins over the network error, because the server did answer. trimmed()
    // drops the trailing space when the reason is empty, so 404 gives "The server answered 404".
    const auto error = QNetworkReply::NetworkError(networkError);
    if (status > 0)
        return QStringLiteral("The server answered %1 %2").arg(status).arg(QString::fromLatin1(reason)).trimmed();
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The connection was refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server was not found");
    case QNetworkReply::TimeoutError:
    // OperationCanceledError comes from abort(). cancel() and the size cap also abort, but their
    // replies return before this is asked, so what remains is reported as a timeout.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The request timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection could not be made");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not available");
    default:
        return QStringLiteral("The request failed (network error %1)").arg(int(error));
    }
}

HttpClient::HttpClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_baseUrl(baseUrl)
{
}

// Cancelling here keeps callbacks from running for a client being destroyed. Pending refusal
// timers use this object as their context, so they are dropped with it.
HttpClient::~HttpClient()
{
    cancelAll();
}

// Names are matched case-insensitively and replaced in place. Setting "authorization" after
// "Authorization" keeps a single entry, with the first spelling of the name and the new value.
void HttpClient::setRawHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({ name, value });
}

bool HttpClient::isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain HTTP passes only when the host parses as the IPv4 loopback address. A host name such
    // as "localhost" makes a null QHostAddress and is refused.
    return scheme == QLatin1String("http") && QHostAddress(url.host()) == QHostAddress(QHostAddress::LocalHost);
}

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Larkway/") + QByteArrayLiteral(LARKWAY_VERSION);
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // When a header name repeats, the first one wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpClient::RequestId HttpClient::get(const QString &relativePath, Success success, Failure failure,
                                      AnswerFormat format)
{
    Options options;
    options.format = format;
    return get(relativePath, std::move(success), std::move(failure), options);
}

HttpClient::RequestId HttpClient::get(const QString &relativePath, Success success, Failure failure,
                                      const Options &options)
{
    const QUrl url = m_baseUrl.resolved(QUrl(relativePath));
    // Both URLs are checked, because a path that carries its own scheme and host replaces the base
    // when it is resolved.
    return send(url, isAllowedUrl(m_baseUrl) && isAllowedUrl(url), { std::move(success), {}, std::move(failure) },
                options);
}

HttpClient::RequestId HttpClient::getBytes(const QUrl &url, BytesSuccess success, Failure failure,
                                           const Options &options)
{
    const bool relative = url.isRelative();
    const QUrl target = relative ? m_baseUrl.resolved(url) : url;
    // An absolute URL does not use the base, so the base is checked only when it contributes to
    // the target.
    const bool allowed = isAllowedUrl(target) && (!relative || isAllowedUrl(m_baseUrl));
    return send(target, allowed, { {}, std::move(success), std::move(failure) }, options);
}

void HttpClient::refuse(RequestId id, Failure failure)
{
    HttpError error { HttpError::Refused, 0, QStringLiteral("Only secure (HTTPS) service addresses are used"), {} };
    // Recording the id lets cancel() and cancelAll() withdraw the refusal before the queued call
    // runs. A failed removeOne in the lambda means it was withdrawn.
    m_refused.append(id);
    // Callers expect completions after they return, as for a real request.
    QTimer::singleShot(0, this, [this, id, failure = std::move(failure), error] {
        if (!m_refused.removeOne(id))
            return; // cancelled
        if (failure)
            failure(error);
    });
}

HttpClient::RequestId HttpClient::send(const QUrl &url, bool allowed, Handlers handlers, const Options &options)
{
    // Pre-increment from 0 makes ids start at 1, which keeps 0 free as "no request". Refused
    // requests use up ids too.
    const RequestId id = ++m_lastId;
    if (!allowed) {
        refuse(id, std::move(handlers.failure));
        return id;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // Only JSON requests ask for JSON. QNetworkRequest::setRawHeader replaces a header that is
    // already set, so the client's headers override this one and the per-request headers override
    // both.
    if (!handlers.bytes)
        request.setRawHeader("Accept", "application/json");
    for (const auto &[name, value] : m_headers)
        request.setRawHeader(name, value);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    // Redirects are followed, except those from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply *reply = m_manager->get(request);
    ReplyTimeout::watch(reply, TransferTimeoutMSecs);
    // Stored on the reply so cancel() can find the reply by scanning m_replies.
    reply->setProperty("larkwayRequest", id);
    m_replies.append(reply);
    if (options.maximumSize >= 0) {
        const qint64 maximumSize = options.maximumSize;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maximumSize](qint64 received, qint64 total) {
            // total is -1 while the size is unknown, so then only the bytes received count. The
            // flag lets the finished handler report TooLarge instead of a network error.
            if (received > maximumSize || total > maximumSize) {
                reply->setProperty("larkwayTooLarge", true);
                reply->abort();
            }
        });
    }
    const AnswerFormat format = options.format;
    connect(reply, &QNetworkReply::finished, this, [this, reply, format, handlers = std::move(handlers)] {
        // The reply is unlisted and scheduled for deletion before any early return, so every way
        // out of this handler frees it. A cancelled reply returns with no callback.
        m_replies.removeAll(reply);
        reply->deleteLater();
        if (reply->property("larkwayCancelled").toBool())
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->property("larkwayTooLarge").toBool()) {
            if (handlers.failure)
                handlers.failure({ HttpError::TooLarge, status, QStringLiteral("The answer is too large"), {} });
            return;
        }
        // A reply ended by abort() (the transfer timeout) is closed: it has no body to read.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        QJsonParseError parseError;
        // Only JSON requests are parsed. The decoded value is kept for error statuses so the
        // failure can carry a JSON error body; a document that is neither an object nor an array
        // gives an undefined value.
        const QJsonDocument document = handlers.bytes ? QJsonDocument() : QJsonDocument::fromJson(body, &parseError);
        const QJsonValue answer = document.isObject() ? QJsonValue(document.object())
            : document.isArray()                      ? QJsonValue(document.array())
                                                      : QJsonValue();
        // This runs before the bytes branch, so a status of 400 or more fails byte requests too,
        // while a 304 passes.
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
            HttpError error { status > 0 ? HttpError::Status : HttpError::Network, status,
                describeFailure(reply->error(), status, reason), answer };
            if (handlers.failure)
                handlers.failure(error);
            return;
        }
        if (handlers.bytes) {
            HttpResponse response { status, body, {} };
            for (const auto &pair : reply->rawHeaderPairs())
                response.headers.append({ pair.first, pair.second });
            handlers.bytes(response);
            return;
        }
        if (format == AnswerFormat::Text) {
            // Text answers skip the parse result: the body goes to the callback as a Latin-1
            // string even when it is not JSON.
            if (handlers.json)
                handlers.json(QJsonValue(QString::fromLatin1(body)));
            return;
        }
        // Only JSON requests reach this point, and for them fromJson filled parseError. An empty
        // 200 body fails here with Decode.
        if (parseError.error != QJsonParseError::NoError) {
            if (handlers.failure)
                handlers.failure({ HttpError::Decode, status, QStringLiteral("The answer could not be read"), {} });
            return;
        }
        if (handlers.json)
            handlers.json(answer);
    });
    return id;
}

bool HttpClient::cancel(RequestId request)
{
    if (request == 0)
        return false;
    // Refusals are checked first, because they have no reply to find.
    if (m_refused.removeOne(request))
        return true;
    for (const auto &reply : m_replies) {
        if (reply && reply->property("larkwayRequest").toULongLong() == request) {
            QNetworkReply *target = reply;
            m_replies.removeAll(target);
            // The flag is set before abort(), so the finished handler sees it whenever it runs.
            // Removing the reply from the list at once keeps requestsInFlight() current.
            target->setProperty("larkwayCancelled", true);
            target->abort();
            return true;
        }
    }
    return false;
}

void HttpClient::cancelAll()
{
    m_refused.clear();
    // The loop works on a copy and the list is cleared first, so removeAll in a finished handler
    // cannot change the list being walked. The QPointer check skips replies that were already
    // destroyed.
    const auto replies = m_replies;
    m_replies.clear();
    for (const auto &reply : replies) {
        if (reply) {
            reply->setProperty("larkwayCancelled", true);
            reply->abort();
        }
    }
}
