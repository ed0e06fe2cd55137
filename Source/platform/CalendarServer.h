// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CalendarEvent.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class ClockTimer;
class QProcess;

// The desktop's calendar server (evolution-data-server): every enabled calendar it serves, local and
// remote, read through larkway-calendar-reader, a child process (the server's client library brings
// plain SQLite, which must stay out of a process that uses SQLCipher). The reader starts with the first
// query. A query the server does not answer within answerTimeLimitMSecs, and every query while the
// server is missing or still silent, is answered with none; a server that answers again after that, or
// that goes away after answering, is announced as a change.
class CalendarServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        // Calendar by calendar, each in the server's order.
        QList<CalendarEvent> events;
        // Local files the server keeps calendars in, beside its own folder.
        QStringList files;
    };

    static constexpr qint64 answerTimeLimitMSecs = 3000;
    // After the reader stopped (no server, or the server failed), how long until it is tried again.
    static constexpr qint64 retryIntervalMSecs = 60000;

    explicit CalendarServer(const QString &readerProgram, QObject *parent = nullptr);
    ~CalendarServer() override;

    // The occurrences the server holds that start before end and end after start (both in
    // milliseconds since 1970), or none. The completion runs later, on this object's thread.
    void eventsMatching(qint64 start, qint64 end, std::function<void(const std::optional<Answer> &)> completion);

    // Ends the reader; a later query starts it again.
    void stop();
    // The reader's process id while it runs, else 0.
    qint64 readerProcessId() const;

Q_SIGNALS:
    // A calendar or its events changed, or the server answers again, or it went away.
    void changed();

private:
    struct Pending
    {
        std::function<void(const std::optional<Answer> &)> completion;
        ClockTimer *timer = nullptr;
    };
    bool startReader();
    void readLines();
    void handleLine(const QByteArray &line);
    void readerStopped();
    void complete(quint64 query, const std::optional<Answer> &answer);
    // Once the reader is gone: every query still waiting is answered with none.
    void answerWaitingWithNone();

    QString m_readerProgram;
    QProcess *m_reader = nullptr;
    std::map<quint64, Pending> m_pending;
    quint64 m_lastQuery = 0;
    // Whether the running reader's last answer came in time; queries wait for it only then. Both are
    // set afresh when a reader starts.
    bool m_answering = true;
    // Whether the running reader has answered a query.
    bool m_hasAnswered = false;
    std::optional<qint64> m_stoppedAt;
};
