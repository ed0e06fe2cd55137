// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CalendarEvent.h"
#include "platform/CalendarLimits.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class ClockTimer;
class QDBusServiceWatcher;
class QProcess;

// The desktop's calendar server (evolution-data-server): every enabled calendar it serves, local and
// remote, read through larkway-calendar-reader, a child process (the server's client library brings
// plain SQLite, which must stay out of a process that uses SQLCipher). The reader starts with the first
// query. A query the server does not answer within answerTimeLimitMSecs, and every query while the
// server is missing or still silent, is answered with none; a server that answers again after that, or
// that goes away after answering, is announced as a change (and its late answer serves the query that
// change brings). While it is silent, each query asks the
// reader whether it is still there: one that does not answer such a ping within the time limit has hung.
// It is ended and started afresh by the next query (announced as a change), unless another one hung
// within retryIntervalMSecs. A reader that writes anything but a message of its protocol is ended too.
// A reader that stopped is tried again by the first query after retryIntervalMSecs or on another day,
// and at once when the server's source registry takes its name on the session bus.
class CalendarServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        // The ones that start earliest (all-day ones first), calendar by calendar, each in the server's
        // order; at most CalendarLimits::maximumEvents.
        QList<CalendarEvent> events;
        // How many more there are.
        qsizetype more = 0;
        // Local files the server keeps calendars in, beside its own folder, of the calendars read.
        QStringList files;
        // The UIDs of the calendars that could not be read: their own files stand in for them.
        QStringList unread;
    };

    static constexpr qint64 answerTimeLimitMSecs = 3000;
    // After the reader stopped (no server, or the server failed), how long until it is tried again.
    static constexpr qint64 retryIntervalMSecs = 60000;
    // What is taken of an answer: as many events as the reader sends at most,
    // CalendarLimits::maximumEvents (any more are counted). A longer line from the reader than any
    // answer needs is a fault that ends it.
    static constexpr qint64 maximumLineLength = 1024 * 1024;
    // The bus names of the server's source registry.
    static const QStringList registryNames;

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
    // A calendar or its events changed, or the server answers again, or it went away, or it may be
    // there now.
    void changed();

private:
    struct Pending
    {
        std::function<void(const std::optional<Answer> &)> completion;
        ClockTimer *timer = nullptr;
    };
    bool mayStartReader() const;
    bool startReader();
    void readLines();
    // False when the line is not a message of the reader's protocol.
    bool handleLine(const QByteArray &line);
    // Asks a silent reader whether it is still there, unless it is being asked already.
    void ping();
    void registryAppeared();
    void readerStopped();
    // Ends a reader that went wrong; it counts as stopped.
    void endReader();
    void readerHung();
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
    // Runs while a silent reader is asked whether it is still there.
    ClockTimer *m_pingTimer = nullptr;
    std::optional<qint64> m_hungAt;
    // The last query the reader did not answer in time, and its answer once it comes. The change that
    // answer announces brings the same query again, which it answers: a calendar slower to read than
    // the time limit is not asked again and again.
    struct Late
    {
        quint64 query = 0;
        qint64 start = 0;
        qint64 end = 0;
        std::optional<Answer> answer;
    };
    Late m_late;
    // Watches the registry's names on the bus the reader finds the server on; the bus filters.
    QDBusServiceWatcher *m_registryWatcher = nullptr;
    // A connection of its own, when that bus is not the program's session bus.
    QString m_busConnectionName;
};
