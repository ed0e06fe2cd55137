// SPDX-License-Identifier: MIT
#include "platform/ReplyTimeout.h"

#include "platform/Clock.h"

#include <QNetworkReply>

// Attaches a single-shot timer on the program's clock to a running reply, as the reply's child, so
// it is deleted along with the reply. A null or already finished reply gets none. Metadata,
// progress and redirects restart the wait, finishing stops it, and expiry calls abort.
void ReplyTimeout::watch(QNetworkReply *reply, qint64 msecs)
{
    if (reply && !reply->isFinished())
        new ReplyTimeout(reply, msecs);
}

ReplyTimeout::ReplyTimeout(QNetworkReply *reply, qint64 msecs)
    : QObject(reply)
    , m_timer(new ClockTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(msecs);
    connect(m_timer, &ClockTimer::timeout, reply, &QNetworkReply::abort);
    // Any sign of life starts the wait anew.
    const auto restart = [this] { m_timer->start(); };
    connect(reply, &QNetworkReply::metaDataChanged, this, restart);
    connect(reply, &QNetworkReply::downloadProgress, this, restart);
    connect(reply, &QNetworkReply::uploadProgress, this, restart);
    connect(reply, &QNetworkReply::redirected, this, restart);
    connect(reply, &QNetworkReply::finished, m_timer, &ClockTimer::stop);
    m_timer->start();
}
