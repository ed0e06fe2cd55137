// SPDX-License-Identifier: MIT
#include "platform/DataDownload.h"

#include "platform/HttpClient.h"
#include "platform/ReplyTimeout.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Errors that only report the HTTP status of an answer that did arrive whole.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // Content errors and server errors are the ones Qt raises for 4xx and 5xx statuses; finished()
    // still delivers the body for them when a status came back.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

QString tooLarge()
{
    return QStringLiteral("The answer is too large");
}

}

DataDownload *DataDownload::start(const QUrl &url, qint64 maxBytes, QObject *receiver, Completion completion)
{
    // begin() may already deliver a failure, but the completion is queued, so the caller holds the
    // pointer before the completion runs.
    auto *download = new DataDownload(url, maxBytes, receiver, std::move(completion));
    download->begin();
    return download;
}

DataDownload::DataDownload(const QUrl &url, qint64 maxBytes, QObject *receiver, Completion completion)
    : QObject(receiver)
    , m_url(url)
    , m_maxBytes(maxBytes)
    , m_completion(std::move(completion))
{ }

bool DataDownload::isAllowedRedirect(const QUrl &from, const QUrl &to)
{
    // Schemes are compared without regard to case; only HTTPS to non-HTTPS is refused here, and
    // HttpClient decides the rest.
    const bool leavesHttps = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    return HttpClient::isAllowedUrl(to) && !leavesHttps;
}

void DataDownload::begin()
{
    if (!HttpClient::isAllowedUrl(m_url)) {
        deliver({ std::nullopt, QStringLiteral("Only secure (HTTPS) addresses are used") });
        return;
    }
    m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpClient::userAgent());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // UserVerifiedRedirectPolicy holds each redirect until redirectAllowed is emitted, which the
    // redirected handler does only for an allowed target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    m_reply = m_manager->get(request);
    QNetworkReply *reply = m_reply;
    ReplyTimeout::watch(reply, TransferTimeoutMSecs);
    // Shared across hops, so each redirect is resolved against, and checked from, the last address
    // accepted; a relative target stays on the current host.
    auto current = std::make_shared<QUrl>(m_url);
    connect(reply, &QNetworkReply::redirected, this, [this, reply, current](const QUrl &to) {
        const QUrl target = current->resolved(to);
        if (!isAllowedRedirect(*current, target)) {
            deliver({ std::nullopt, QStringLiteral("The server redirected to an address that is not secure") });
            return;
        }
        *current = target;
        Q_EMIT reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An announced Content-Length over maxBytes fails the download before any body is read.
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            deliver({ std::nullopt, tooLarge() });
    });
    connect(reply, &QNetworkReply::readyRead, this, &DataDownload::receive);
    connect(reply, &QNetworkReply::finished, this, &DataDownload::finished);
}

void DataDownload::receive()
{
    // A reply ended by abort() (the transfer timeout) is closed: nothing more to read.
    if (!m_reply || !m_reply->isOpen())
        return;
    // Reads at most one byte past maxBytes, enough to tell that a body is too large without
    // holding more; with maxBytes 100 and 90 held it reads up to 11, and 101 fails.
    m_data += m_reply->read(m_maxBytes + 1 - m_data.size());
    if (m_data.size() > m_maxBytes)
        deliver({ std::nullopt, tooLarge() });
}

void DataDownload::finished()
{
    if (!m_reply || m_delivered)
        return;
    // Takes the bytes still buffered in the reply; this may itself find the body too large and
    // deliver.
    receive();
    if (m_delivered)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A transport error fails the download; an HTTP error status with a status code present is an
    // answer, and its body is delivered.
    if (error != QNetworkReply::NoError && !(status > 0 && isStatusError(error))) {
        deliver({ std::nullopt, HttpClient::describeFailure(error, 0, {}) });
        return;
    }
    deliver({ m_data, {} });
}

void DataDownload::deliver(const Result &result)
{
    if (m_delivered)
        return;
    // Set first, so that the abort below and any later signal or cancel() finds the result already
    // given.
    m_delivered = true;
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        // Disconnected before abort(), so the reply's finished and other signals no longer reach
        // this object.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    m_data.clear();
    // From the event loop, so that a completion that runs a modal window does not run inside the
    // reply's signal.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            // exchange leaves the member empty, so the completion runs once; deleteLater only
            // takes effect back in the event loop, after the completion returns.
            const Completion completion = std::exchange(m_completion, {});
            deleteLater();
            if (completion)
                completion(result);
        },
        Qt::QueuedConnection);
}

void DataDownload::cancel()
{
    // Emptied before deliver, so the queued call finds no completion and only deletes the object.
    m_completion = {};
    if (!m_delivered)
        deliver({});
}
