// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class ClockTimer;
class QNetworkReply;

// Aborts a network reply after a time in which none of its bytes moved, as Qt's transfer timeout
// does, but on the program's Clock: tests move time instead of waiting for it. The reply then
// finishes with OperationCanceledError, closed.
class ReplyTimeout : public QObject
{
    Q_OBJECT
public:
    // Watches the reply until it finishes; the watcher is the reply's child.
    static void watch(QNetworkReply *reply, qint64 msecs);

private:
    ReplyTimeout(QNetworkReply *reply, qint64 msecs);

    ClockTimer *m_timer;
};
