// SPDX-License-Identifier: MIT
#include "platform/HttpClient.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int transferTimeoutMSecs = 30000;

}

// QNetworkReply::errorString() names the URL, which may carry a secret (an API key): use the
// reason alone.
QString HttpClient::describeFailure(int networkError, int status, const QByteArray &reason)
{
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

HttpClient::~HttpClient()
{
    cancelAll();
}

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
    return scheme == QLatin1String("http") && QHostAddress(url.host()) == QHostAddress(QHostAddress::LocalHost);
}

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Larkway/") + QByteArrayLiteral(LARKWAY_VERSION);
}

void HttpClient::get(const QString &relativePath, Success success, Failure failure, AnswerFormat format)
{
    const QUrl url = m_baseUrl.resolved(QUrl(relativePath));
    if (!isAllowedUrl(m_baseUrl) || !isAllowedUrl(url)) {
        HttpError error { HttpError::Refused, 0, QStringLiteral("Only secure (HTTPS) service addresses are used"), {} };
        // Callers expect completions after they return, as for a real request.
        QTimer::singleShot(0, this, [failure = std::move(failure), error] {
            if (failure)
                failure(error);
        });
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "application/json");
    for (const auto &[name, value] : m_headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(transferTimeoutMSecs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply *reply = m_manager->get(request);
    m_replies.append(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, format, success = std::move(success),
                                                     failure = std::move(failure)] {
        m_replies.removeAll(reply);
        reply->deleteLater();
        if (reply->property("larkwayCancelled").toBool())
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        const QJsonValue answer = document.isObject() ? QJsonValue(document.object())
            : document.isArray()                      ? QJsonValue(document.array())
                                                      : QJsonValue();
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
            HttpError error { status > 0 ? HttpError::Status : HttpError::Network, status,
                describeFailure(reply->error(), status, reason), answer };
            if (failure)
                failure(error);
            return;
        }
        if (format == AnswerFormat::Text) {
            if (success)
                success(QJsonValue(QString::fromLatin1(body)));
            return;
        }
        if (parseError.error != QJsonParseError::NoError) {
            if (failure)
                failure({ HttpError::Decode, status, QStringLiteral("The answer could not be read"), {} });
            return;
        }
        if (success)
            success(answer);
    });
}

void HttpClient::cancelAll()
{
    const auto replies = m_replies;
    m_replies.clear();
    for (const auto &reply : replies) {
        if (reply) {
            reply->setProperty("larkwayCancelled", true);
            reply->abort();
        }
    }
}
