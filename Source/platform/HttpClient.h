// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Why a request failed. `description` never holds the request's URL, so it is safe to log.
struct HttpError
{
    enum Kind
    {
        Refused, // the base URL is not allowed (not HTTPS)
        Network, // no connection, timeout, TLS failure, cancelled
        Status, // the server answered with an error status
        Decode, // the answer is not JSON
        TooLarge, // the answer is larger than the request allows
    };
    Kind kind = Network;
    int statusCode = 0; // the HTTP status when the server answered, else 0
    QString description;
    QJsonValue answer; // the decoded body of an error status, when it was JSON
};

// An answer of a byte request: status, body and the response headers (names as sent).
struct HttpResponse
{
    int statusCode = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first header of that name (case-insensitive), or empty.
    QByteArray header(const QByteArray &name) const;
};

// GETs of paths relative to a base URL, answers decoded from JSON or handed over as bytes.
// Completions run on the thread that owns the client (the main thread). Only HTTPS addresses are
// used; plain HTTP is allowed for 127.0.0.1 so tests can run a local server.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(const QJsonValue &answer)>;
    using BytesSuccess = std::function<void(const HttpResponse &response)>;
    using Failure = std::function<void(const HttpError &error)>;
    // Names one request for cancel(); 0 is no request.
    using RequestId = quint64;

    // A request fails when none of its bytes moved for this long, by Clock.
    static constexpr qint64 TransferTimeoutMSecs = 30000;

    explicit HttpClient(const QUrl &baseUrl = {}, QObject *parent = nullptr);
    ~HttpClient() override;

    QUrl baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QUrl &baseUrl) { m_baseUrl = baseUrl; }
    void setRawHeader(const QByteArray &name, const QByteArray &value);

    static bool isAllowedUrl(const QUrl &url);
    // A failed reply's reason (a QNetworkReply::NetworkError, and the HTTP status when the server
    // answered), without its URL.
    static QString describeFailure(int networkError, int status, const QByteArray &reason);
    // "Larkway/<version>", sent with every request.
    static QByteArray userAgent();

    enum class AnswerFormat
    {
        Json,
        Text, // the body as ASCII text, handed over as a JSON string
    };

    struct Options
    {
        AnswerFormat format = AnswerFormat::Json;
        // An answer body larger than this fails with TooLarge as soon as it is known; -1: no cap.
        qint64 maximumSize = -1;
        // Sent with this request only, after the client's own headers.
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    // The path is resolved against the base URL ("key/1,2?units=si" under ".../forecast/").
    RequestId get(const QString &relativePath, Success success, Failure failure,
                  AnswerFormat format = AnswerFormat::Json);
    RequestId get(const QString &relativePath, Success success, Failure failure, const Options &options);
    // The body as it came, for any status below 400 (a 304 too). A relative URL is resolved against
    // the base URL; an absolute one is used as it stands. The format of the options is not used.
    RequestId getBytes(const QUrl &url, BytesSuccess success, Failure failure, const Options &options);

    // Cancels one request: neither of its callbacks runs. False when it has already completed.
    bool cancel(RequestId request);
    // Cancels every request in flight; their callbacks are not run.
    void cancelAll();
    int requestsInFlight() const { return int(m_replies.size()); }

private:
    struct Handlers
    {
        Success json;
        BytesSuccess bytes;
        Failure failure;
    };
    RequestId send(const QUrl &url, bool allowed, Handlers handlers, const Options &options);
    void refuse(RequestId id, Failure failure);

    QNetworkAccessManager *m_manager;
    QUrl m_baseUrl;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QList<QPointer<QNetworkReply>> m_replies;
    QList<RequestId> m_refused; // refusals waiting to be reported
    RequestId m_lastId = 0;
};
