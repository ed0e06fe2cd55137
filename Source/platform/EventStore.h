// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CalendarEvent.h"
#include "platform/CalendarFile.h"
#include "platform/CalendarLimits.h"
#include "platform/CalendarServer.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QThread;
class QTimer;

struct EventStoreNotifications
{
    // Posted on the default centre, on the main thread, with the store as sender, after a calendar
    // file was added, changed or removed, and when the calendar server reports a change or comes or
    // goes.
    static inline const QString EventStoreChanged = QStringLiteral("EventStoreChanged");
};

// A read-only calendar store: the desktop's calendar server (CalendarServer), when it is there and
// answers in time, and the user's iCalendar files: the desktop's local calendars (Evolution's, unless
// switched off in its source file, and KDE's iCal resources) and the files and folders of the
// "CalendarFiles" setting. While the server answers, Evolution's files and the files it names as its
// own are not read, so that no calendar shows twice (but for the calendars it could not read, whose
// own files stand in for them, in its folder or outside it); without it, calendars a desktop keeps only in a
// database (remote ones) are missing. Files are parsed on a worker thread and kept until they change;
// the folders that hold them are watched (desktops save by renaming a new file over the old one) and a
// change is announced once things settle, as is every change the server reports. Whatever brings it (a
// file written, the server's notices, the setting), the calendars are read again once every
// CalendarLimits::changeNoticeIntervalMSecs at most, so that a calendar being synced, whose every
// event the server writes into its own file and tells of too, brings one query a second, not one for
// each. Unreadable files, files that are not iCalendar text and files over maximumFileSize are skipped.
class EventStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString CalendarFilesKey = QStringLiteral("CalendarFiles");
    static constexpr qint64 maximumFileSize = CalendarFile::maximumFileSize;
    // Quiet time after the last change in a watched folder before the files are read again.
    static constexpr int changeSettleMSecs = 200;
    // Occurrences one recurrence rule may step through for one query.
    static constexpr int maximumRecurrenceSteps = CalendarFile::maximumRecurrenceSteps;

    struct Events
    {
        QList<CalendarEvent> events;
        // How many more there are.
        qsizetype more = 0;
    };

    struct Sources
    {
        QString dataHome; // XDG_DATA_HOME
        QString configHome; // XDG_CONFIG_HOME
        QString home; // HOME, for paths written with $HOME
        QStringList calendarFiles; // files, and folders whose .ics files are read
        // The program that reads the calendar server; empty: the files only.
        QString calendarReader;

        // The user's directories from the environment (XDG defaults when unset), and the calendar
        // server's reader installed with the program unless LARKWAY_CALENDAR_SERVER is "off".
        static Sources fromEnvironment(const QStringList &calendarFiles = {});
    };

    // The program's store: the user's directories and the "CalendarFiles" setting, followed as it
    // changes.
    static EventStore &shared();

    explicit EventStore(const Sources &sources, QObject *parent = nullptr);
    ~EventStore() override;

    void setCalendarFiles(const QStringList &calendarFiles);

    // Access to the calendars is always granted; the completion runs later, on the main thread.
    void requestAccess(QObject *context, std::function<void(bool granted)> completion);

    // The occurrences that overlap [start, end) (an event of no length counts where it starts): the
    // server's in its order, then the files', all-day ones first, then by start, then by title. Of
    // more than CalendarLimits::maximumEvents, the ones that start earliest (all-day ones first) in that order, and a
    // count of the others. The files are read on the worker as they are now; the completion runs on
    // the main thread unless context is gone by then.
    void eventsMatching(
        const QDateTime &start, const QDateTime &end, QObject *context, std::function<void(const Events &)> completion);

    // The calendar files the sources name at present, in the order they are read.
    QStringList calendarFilePaths() const;
    // None when the sources name no reader.
    CalendarServer *calendarServer() const { return m_server; }

private:
    struct Worker;
    void watchFolders(const QStringList &folders, const QStringList &files);
    void foldersChanged();
    // Reads the calendars again at once, or when the pace allows.
    void reloadSoon();
    void reloadAfterChange();
    // Completes a query with the server's answer, if any, followed by the files' events.
    void readFiles(qint64 from, qint64 to, const std::optional<CalendarServer::ServedEvents> &served, QObject *context,
        std::function<void(const Events &)> completion);

    Sources m_sources;
    QThread *m_thread = nullptr;
    QObject *m_workerContext = nullptr;
    std::shared_ptr<Worker> m_worker;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settleTimer = nullptr;
    // Holds a reload that came sooner than the pace allows after the last one. Real time, as the reader
    // paces its notices: the program's Clock may stand still. The first read of the files does not count.
    QTimer *m_paceTimer = nullptr;
    QElapsedTimer m_sinceReload;
    // The server told of a change that the next reload announces.
    bool m_serverChanged = false;
    CalendarServer *m_server = nullptr;
};
