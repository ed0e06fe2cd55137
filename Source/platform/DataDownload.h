// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One GET of a resource's bytes for a caller that trusts nothing it is sent. The answer is never
// taken from or kept in a cache, no cookie or credential is sent or kept, and only HTTPS addresses
// are fetched (plain HTTP only from 127.0.0.1, for tests); a redirect must lead to such an address
// and never from HTTPS to HTTP. A body over maxBytes, by its announced length or while it arrives,
// fails the download. Any answer of the server counts, whatever its HTTP status.
//
// The download is a child of its receiver: destroying the receiver cancels it. The completion runs
// exactly once, later, on the receiver's thread, unless the download was cancelled first.
class DataDownload : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        std::optional<QByteArray> data; // none when the download failed
        QString errorDescription; // why it failed; never names the address
    };
    using Completion = std::function<void(const Result &result)>;

    static DataDownload *start(const QUrl &url, qint64 maxBytes, QObject *receiver, Completion completion);
    // Ends the download at once; the completion is not run. The object deletes itself.
    void cancel();

    QUrl url() const { return m_url; }

    // The longest wait for the next bytes of an answer, by Clock.
    static constexpr qint64 TransferTimeoutMSecs = 60000;

    // Whether a redirect from one address to the other is followed.
    static bool isAllowedRedirect(const QUrl &from, const QUrl &to);

private:
    DataDownload(const QUrl &url, qint64 maxBytes, QObject *receiver, Completion completion);
    void begin();
    void receive();
    void finished();
    // Stops the transfer and hands the result to the completion from the event loop.
    void deliver(const Result &result);

    QUrl m_url;
    qint64 m_maxBytes;
    Completion m_completion;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_data;
    bool m_delivered = false;
};
