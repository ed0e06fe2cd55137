// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CalendarLimits.h"

#include <libecal/libecal.h>

#include <ctime>
#include <string>
#include <vector>

// Reads events from the desktop's calendar server (evolution-data-server) for the program that runs
// this one as a child. Requests come on standard input, one a line:
//   query ID START END ZONE      (START and END seconds since 1970, ZONE the IANA zone of floating times)
//   ping
// and every line on standard output is one JSON object:
//   {"answer":ID,"files":[...],"unread":[...],"unreadFiles":[...],"more":N,"events":[...]}
//       the occurrences overlapping
//       [START, END) of every enabled and selected calendar: of them, the CalendarLimits::maximumEvents
//       that start earliest (all-day ones first), calendar by calendar in the server's display order,
//       each calendar's in the order the server gives them, with titles of at most
//       CalendarLimits::maximumTitleLength characters; "more" counts the occurrences left out. "files"
//       are the local files the server keeps calendars in beyond its own folder, of the calendars
//       read; "unread" the UIDs of the calendars that could not be read (their own files stand in), and
//       "unreadFiles" the files of those of them kept outside the server's folder.
//       Queries are answered one after another, each on a thread of its own.
//   {"alive":true}       the answer to a ping, given at once, also while a query is being answered
//   {"changed":true}     a calendar, or the events of one, changed; at most one such line in
//                        CalendarLimits::changeNoticeIntervalMSecs, however many changes the server signals
//   {"unavailable":TEXT} the server cannot be reached; the program then exits with status 2.
// Nothing is written to the calendars.
class CalendarServerReader
{
public:
    explicit CalendarServerReader(GMainLoop *loop);
    ~CalendarServerReader();
    CalendarServerReader(const CalendarServerReader &) = delete;
    CalendarServerReader &operator=(const CalendarServerReader &) = delete;

    void start();
    int exitStatus() const { return m_exitStatus; }

private:
    struct Calendar
    {
        ESource *source = nullptr;
        ECalClient *client = nullptr;
        ECalClientView *view = nullptr;
        std::string file;
        // The calendar's UID, and whether its client could be made.
        std::string uid;
    };
    struct Query
    {
        std::string id;
        time_t start = 0;
        time_t end = 0;
        std::string zone;
    };
    struct Pending;
    struct Answering;
    struct Selection;

    static void registryReady(GObject *, GAsyncResult *result, gpointer self);
    static void clientConnected(GObject *, GAsyncResult *result, gpointer pending);
    static void viewReady(GObject *client, GAsyncResult *result, gpointer pending);
    static gboolean inputReady(GIOChannel *channel, GIOCondition condition, gpointer self);
    static void sourcesChanged(ESourceRegistry *, ESource *source, gpointer self);
    static void objectsChanged(ECalClientView *, gpointer, gpointer self);
    static void backendDied(EClient *, gpointer self);
    // On a worker thread: every calendar of the query, one after another.
    static void answerOnThread(GTask *task, gpointer, gpointer answering, GCancellable *cancellable);
    static void answered(GObject *, GAsyncResult *result, gpointer answering);

    void loadCalendars();
    void clearCalendars();
    void calendarSettled();
    void scheduleReload(guint delayMSecs);
    void scheduleChanged();
    // Starts on the next waiting query once the calendars are loaded and no other query is answered.
    void answerWaiting();
    void fail(const std::string &message);
    void writeLine(const std::string &line);

    GMainLoop *m_loop;
    GCancellable *m_cancellable = nullptr;
    // Ends the query being answered when the reader goes; a reload of the calendars does not.
    GCancellable *m_queryCancellable = nullptr;
    ESourceRegistry *m_registry = nullptr;
    GIOChannel *m_input = nullptr;
    guint m_inputWatch = 0;
    guint m_reloadTimeout = 0;
    guint m_changedTimeout = 0;
    // When the last change was told (g_get_monotonic_time), if one was.
    gint64 m_lastNoticeAt = -1;
    std::vector<gulong> m_registrySignals;
    std::vector<Calendar> m_calendars;
    // Clients still connecting for the present load; queries wait until none is left.
    int m_connecting = 0;
    int m_connected = 0;
    unsigned m_generation = 0;
    bool m_loaded = false;
    bool m_announceWhenLoaded = false;
    // A calendar's backend went away: its client is made again even though no source changed.
    bool m_forceReload = false;
    std::string m_loadedSignature;
    std::vector<Query> m_waiting;
    // The query being answered on its thread; the reader waits for it before it goes.
    Answering *m_answering = nullptr;
    int m_exitStatus = 0;
};
