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
#include <vector>

class ClockTimer;
class QProcess;

// The desktop's calendar server (evolution-data-server): every enabled calendar it serves, local and
// remote, read through larkway-calendar-reader, a child process (the server's client library brings
// plain SQLite, which must stay out of a process that uses SQLCipher). The reader starts with the first
// query. Queries of one day share the query sent for it: one is in flight for a day at a time, and
// askers who come after a change was told wait for the next one. A query the server does not answer
// within answerTimeLimitMSecs, and every query while the server is missing or still silent, is answered
// with none; a server that answers again after that, or that goes away after answering, is announced
// as a change (and its late answer serves the queries of that day until the next change). While it is
// silent, each query asks the reader whether it is still there: one that does not answer such a ping
// within the time limit has hung. It is ended and started afresh by the next query (announced as a
// change), unless another one hung within retryIntervalMSecs. A reader that writes anything but a
// message of its protocol, or tells of changes faster than it ever does, is ended too. Changes told
// while a query is in flight are announced once, when it is answered. A reader that stopped is tried
// again by the first query after retryIntervalMSecs or on another day, and at once when the server's
// source registry takes its name on the session bus.
class CalendarServer : public QObject
{
    Q_OBJECT
public:
    // What the server answers to a query.
    struct ServedEvents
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
        // The files of those of them kept outside the server's folder.
        QStringList unreadFiles;
    };
    using Completion = std::function<void(const std::optional<ServedEvents> &)>;

    static constexpr qint64 answerTimeLimitMSecs = 3000;
    // After the reader stopped (no server, or the server failed), how long until it is tried again.
    static constexpr qint64 retryIntervalMSecs = 60000;
    // What is taken of an answer: as many events as the reader sends at most,
    // CalendarLimits::maximumEvents (any more are counted). A longer line from the reader than any
    // answer needs is a fault that ends it.
    static constexpr qint64 maximumLineLength = 1024 * 1024;
    // Change notices a reader may send beyond one every CalendarLimits::changeNoticeIntervalMSecs since
    // it started.
    static constexpr int changeNoticeAllowance = 5;

    // Whether a bus name is one the server's source registry takes ("…Sources5", and the names of
    // other versions).
    static bool isRegistryName(const QString &name);

    explicit CalendarServer(const QString &readerProgram, QObject *parent = nullptr);
    ~CalendarServer() override;

    // The occurrences the server holds that start before end and end after start (both in
    // milliseconds since 1970), or none. The completion runs later, on this object's thread.
    void eventsMatching(qint64 start, qint64 end, Completion completion);

    // Ends the reader; a later query starts it again.
    void stop();
    // The reader's process id while it runs, else 0.
    qint64 readerProcessId() const;
    // Only tests call these three: the queries sent to the readers so far, the askers waiting for an
    // answer now, and whether a registry watch is open on the bus the reader finds the server on.
    quint64 queriesSent() const { return m_lastQuery; }
    qsizetype waitingAskers() const;
    bool watchesRegistry() const { return m_watchesRegistry; }

private Q_SLOTS:
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

Q_SIGNALS:
    // A calendar or its events changed, or the server answers again, or it went away, or it may be
    // there now.
    void changed();

private:
    // A query sent to the reader whose answer has not come.
    struct Sent
    {
        qint64 start = 0;
        qint64 end = 0;
        std::vector<Completion> askers;
        // Askers who came after a change was told: the answer may not hold it; they are asked for again.
        std::vector<Completion> afterChange;
        ClockTimer *timer = nullptr;
        bool late = false;
        bool changedSince = false;
    };
    // A line from the reader that ends it.
    enum class Fault
    {
        None,
        NotOfTheProtocol,
        TooManyNotices,
    };

    bool mayStartReader() const;
    bool startReader();
    void ask(qint64 start, qint64 end, Completion completion);
    void send(qint64 start, qint64 end, std::vector<Completion> askers);
    void answerLater(Completion completion, const std::optional<ServedEvents> &answer);
    void readLines();
    Fault handleLine(const QByteArray &line);
    void answered(quint64 query, const ServedEvents &answer);
    void timedOut(quint64 query);
    void changeTold();
    // Announces the changes told while queries were in flight, once none is.
    void announceHeldChange();
    // Asks a silent reader whether it is still there, unless it is being asked already.
    void ping();
    void readerStopped();
    // Ends a reader that went wrong; it counts as stopped.
    void endReader();
    void readerHung();
    // Once the reader is gone: every query still waiting is answered with none.
    void answerWaitingWithNone();

    QString m_readerProgram;
    QProcess *m_reader = nullptr;
    std::map<quint64, Sent> m_sent;
    quint64 m_lastQuery = 0;
    // Whether the running reader's last answer came in time; queries wait for it only then. Both are
    // set afresh when a reader starts.
    bool m_answering = true;
    // Whether the running reader has answered a query.
    bool m_hasAnswered = false;
    // A change told while a query was in flight, announced once none is.
    bool m_changeHeld = false;
    // The change notices of the running reader, and since when it runs (Clock's monotonic milliseconds:
    // setting the computer's clock moves it not).
    qint64 m_notices = 0;
    qint64 m_readerStartedAt = 0;
    // When the reader stopped (Clock's monotonic milliseconds, and the day by the wall clock).
    std::optional<qint64> m_stoppedAt;
    QDate m_stoppedOn;
    // Runs while a silent reader is asked whether it is still there.
    ClockTimer *m_pingTimer = nullptr;
    std::optional<qint64> m_hungAt;
    // The answer that came after the time limit, for the day it was asked for. The change it announces
    // brings the same queries again, which it answers until a change is told: a calendar slower to read
    // than the time limit is not asked again and again.
    struct Late
    {
        qint64 start = 0;
        qint64 end = 0;
        ServedEvents answer;
    };
    std::optional<Late> m_late;
    // Whether the owners of names on the bus the reader finds the server on are followed.
    bool m_watchesRegistry = false;
    // A connection of its own, when that bus is not the program's session bus.
    QString m_busConnectionName;
};
