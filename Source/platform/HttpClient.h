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
    };
    Kind kind = Network;
    int statusCode = 0; // the HTTP status when the server answered, else 0
    QString description;
    QJsonValue answer; // the decoded body of an error status, when it was JSON
};

// GETs of paths relative to a base URL, answers decoded from JSON. Completions run on the thread
// that owns the client (the main thread). Only HTTPS base URLs are used; plain HTTP is allowed for
// 127.0.0.1 so tests can run a local server.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(const QJsonValue &answer)>;
    using Failure = std::function<void(const HttpError &error)>;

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

    // The path is resolved against the base URL ("key/1,2?units=si" under ".../forecast/").
    void get(const QString &relativePath, Success success, Failure failure,
             AnswerFormat format = AnswerFormat::Json);
    // Cancels every request in flight; their failure callbacks are not run.
    void cancelAll();
    int requestsInFlight() const { return int(m_replies.size()); }

private:
    QNetworkAccessManager *m_manager;
    QUrl m_baseUrl;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QList<QPointer<QNetworkReply>> m_replies;
};
