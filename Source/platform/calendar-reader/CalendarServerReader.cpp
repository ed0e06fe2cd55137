// SPDX-License-Identifier: MIT
#include "platform/calendar-reader/CalendarServerReader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <tuple>
#include <utility>

namespace {

// Several signals of one change arrive close together: they make one notice.
constexpr guint changeSettleMSecs = 100;
// A calendar factory that went away is started again on the next call: give it a moment.
constexpr guint backendRestartMSecs = 500;

// The server's own range filter misplaces times given with a zone (TZID) by as much as the zone's
// offset from UTC, never a whole day: it is asked for a range a day wider on either side, and its
// occurrences are kept here by their true times.
constexpr time_t serverRangeMarginSeconds = 24 * 3600;

void appendJsonString(std::string &out, const char *text, glong maximumCharacters = -1)
{
    gchar *valid = g_utf8_make_valid(text ? text : "", -1);
    if (maximumCharacters >= 0 && g_utf8_strlen(valid, -1) > maximumCharacters) {
        gchar *cut = g_utf8_substring(valid, 0, maximumCharacters);
        g_free(valid);
        valid = cut;
    }
    out += '"';
    for (const char *c = valid; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += char(byte);
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += char(byte);
        }
    }
    out += '"';
    g_free(valid);
}

std::string dateText(ICalTime *time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", i_cal_time_get_year(time), i_cal_time_get_month(time),
        i_cal_time_get_day(time));
    return text;
}

// Milliseconds since 1970 of a date-time; a floating one, or the start of a date, is read in the zone.
gint64 epochMSecs(ICalTime *time, ICalTimezone *floatingZone)
{
    if (i_cal_time_is_utc(time))
        return gint64(i_cal_time_as_timet(time)) * 1000;
    if (i_cal_time_is_date(time) || !i_cal_time_get_tzid(time))
        return gint64(i_cal_time_as_timet_with_zone(time, floatingZone)) * 1000;
    ICalTime *utc = i_cal_time_convert_to_zone(time, i_cal_timezone_get_utc_timezone());
    const gint64 msecs = gint64(i_cal_time_as_timet(utc)) * 1000;
    g_object_unref(utc);
    return msecs;
}

// As the program counts it: an occurrence of no length counts where it starts.
bool overlaps(gint64 start, gint64 end, gint64 windowStart, gint64 windowEnd)
{
    if (end <= start)
        return start >= windowStart && start < windowEnd;
    return start < windowEnd && end > windowStart;
}

// The enabled calendars the user has selected, in the server's display order.
GList *shownSources(ESourceRegistry *registry)
{
    GList *sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList *link = sources; link;) {
        GList *next = link->next;
        auto *calendar = static_cast<ESourceSelectable *>(
            e_source_get_extension(E_SOURCE(link->data), E_SOURCE_EXTENSION_CALENDAR));
        if (!e_source_selectable_get_selected(calendar)) {
            g_object_unref(link->data);
            sources = g_list_delete_link(sources, link);
        }
        link = next;
    }
    return g_list_sort(sources, GCompareFunc(e_util_source_compare_for_sort));
}

// The file a local calendar keeps outside the server's own folder, if any.
std::string customFile(ESource *source)
{
    if (!e_source_has_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND))
        return {};
    auto *local = E_SOURCE_LOCAL(e_source_get_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND));
    GFile *file = e_source_local_dup_custom_file(local);
    if (!file)
        return {};
    gchar *path = g_file_get_path(file);
    std::string found = path ? path : "";
    g_free(path);
    g_object_unref(file);
    return found;
}

std::string signatureOf(GList *sources)
{
    std::string signature;
    for (GList *link = sources; link; link = link->next)
        signature
            += std::string(e_source_get_uid(E_SOURCE(link->data))) + '\n' + customFile(E_SOURCE(link->data)) + '\n';
    return signature;
}

}

struct CalendarServerReader::Pending
{
    CalendarServerReader *reader;
    unsigned generation;
    size_t index;

    // Whether the reply belongs to a load replaced since; then what it brought is let go.
    bool isStale(gpointer made, GError **error) const
    {
        if (generation == reader->m_generation)
            return false;
        if (made)
            g_object_unref(made);
        g_clear_error(error);
        return true;
    }
};

// The occurrences of one query that start earliest, at most CalendarLimits::maximumEvents of them,
// and a count of the others: a calendar may repeat an event every minute.
struct CalendarServerReader::Selection
{
    struct Kept
    {
        bool allDay;
        gint64 start;
        size_t calendar;
        size_t order;
        std::string json;

        // All-day ones first, then by start; ties in the order they came.
        auto key() const { return std::make_tuple(!allDay, start, calendar, order); }
    };
    // A heap with the latest kept occurrence on top.
    std::vector<Kept> kept;
    long long more = 0;

    // The heap's order: the latest kept occurrence is the greatest.
    static bool earlier(const Kept &a, const Kept &b) { return a.key() < b.key(); }

    // Whether an occurrence would be kept; if so, the caller adds it.
    bool wants(bool allDay, gint64 start) const
    {
        return kept.size() < size_t(CalendarLimits::maximumEvents)
            || std::make_tuple(!allDay, start) < std::make_tuple(!kept.front().allDay, kept.front().start);
    }

    void add(Kept occurrence)
    {
        if (kept.size() >= size_t(CalendarLimits::maximumEvents)) {
            std::pop_heap(kept.begin(), kept.end(), earlier);
            kept.pop_back();
            ++more;
        }
        kept.push_back(std::move(occurrence));
        std::push_heap(kept.begin(), kept.end(), earlier);
    }

    // The kept occurrences calendar by calendar, each in the server's order.
    std::string events()
    {
        std::sort(kept.begin(), kept.end(),
            [](const Kept &a, const Kept &b) { return std::tie(a.calendar, a.order) < std::tie(b.calendar, b.order); });
        std::string out = "[";
        for (const Kept &each : kept) {
            if (out.size() > 1)
                out += ',';
            out += each.json;
        }
        return out + ']';
    }
};

// One query being answered on a worker thread, over the calendars loaded when it started. Only the
// thread touches it until it is done; then the reader's thread writes the answer.
struct CalendarServerReader::Answering
{
    struct Calendar
    {
        ECalClient *client; // referenced
        std::string uid;
        std::string file;
    };
    CalendarServerReader *reader;
    // Set once the reader is going: the answer is let go unwritten.
    bool going = false;
    Query query;
    ICalTimezone *zone;
    std::vector<Calendar> calendars;
    Selection selection;
    std::string files = "[";
    std::string unread = "[";
    std::string unreadFiles = "[";

    // While one calendar is expanded.
    size_t calendar = 0;
    size_t order = 0;
    size_t instances = 0;

    Answering(CalendarServerReader *reader, const Query &query, ICalTimezone *zone)
        : reader(reader)
        , query(query)
        , zone(zone)
    { }
    ~Answering()
    {
        for (Calendar &each : calendars)
            g_object_unref(each.client);
    }
    Answering(const Answering &) = delete;
    Answering &operator=(const Answering &) = delete;

    static void appendListed(std::string &list, const std::string &text)
    {
        if (list.size() > 1)
            list += ',';
        appendJsonString(list, text.c_str());
    }

    // A calendar that could not be read, by its UID and by its file outside the server's folder:
    // the program reads that file in its place.
    void appendUnread(const std::string &uid, const std::string &file)
    {
        appendListed(unread, uid);
        if (!file.empty())
            appendListed(unreadFiles, file);
    }

    static gboolean instanceFound(
        ICalComponent *component, ICalTime *start, ICalTime *end, gpointer data, GCancellable *, GError **)
    {
        auto *self = static_cast<Answering *>(data);
        ++self->instances;
        if (i_cal_component_get_status(component) == I_CAL_STATUS_CANCELLED)
            return TRUE;
        const bool hasEnd = end && !i_cal_time_is_null_time(end);
        const bool allDay = i_cal_time_is_date(start);
        const gint64 startMSecs = epochMSecs(start, self->zone);
        gint64 endMSecs = startMSecs;
        if (allDay) {
            // A day runs to the start of the next one, which is not always 24 hours later.
            ICalTime *after = hasEnd && i_cal_time_is_date(end) ? i_cal_time_clone(end) : nullptr;
            if (!after || i_cal_time_compare(after, start) <= 0) {
                g_clear_object(&after);
                after = i_cal_time_clone(start);
                i_cal_time_adjust(after, 1, 0, 0, 0);
            }
            endMSecs = epochMSecs(after, self->zone);
            g_object_unref(after);
        } else if (hasEnd) {
            endMSecs = epochMSecs(end, self->zone);
        }
        if (!overlaps(startMSecs, endMSecs, gint64(self->query.start) * 1000, gint64(self->query.end) * 1000))
            return TRUE;
        const size_t order = self->order++;
        if (!self->selection.wants(allDay, startMSecs)) {
            ++self->selection.more;
            return TRUE;
        }

        std::string out = "{\"title\":";
        appendJsonString(out, i_cal_component_get_summary(component), CalendarLimits::maximumTitleLength);
        if (allDay) {
            out += ",\"allDay\":true,\"startDate\":\"" + dateText(start) + '"';
            if (hasEnd && i_cal_time_is_date(end))
                out += ",\"endDate\":\"" + dateText(end) + '"';
        } else {
            out += ",\"allDay\":false,\"start\":" + std::to_string(startMSecs);
            out += ",\"end\":" + std::to_string(endMSecs);
        }
        out += '}';
        self->selection.add({ allDay, startMSecs, self->calendar, order, std::move(out) });
        return TRUE;
    }

    // Whether the calendar answered; its occurrences are in the selection then.
    bool read(size_t index, GCancellable *cancellable)
    {
        const Calendar &each = calendars[index];
        const time_t from = query.start - serverRangeMarginSeconds;
        const time_t to = query.end + serverRangeMarginSeconds;
        // The expansion below asks the server the same, but takes a failure for a calendar without
        // events: the calendar's own file must stand in then.
        gchar *fromText = isodate_from_time_t(from);
        gchar *toText = isodate_from_time_t(to);
        gchar *sexp = g_strdup_printf("(occur-in-time-range? (make-time \"%s\") (make-time \"%s\"))", fromText, toText);
        g_free(fromText);
        g_free(toText);
        GSList *objects = nullptr;
        GError *error = nullptr;
        const bool listed = e_cal_client_get_object_list_sync(each.client, sexp, &objects, cancellable, &error);
        g_free(sexp);
        const size_t found = g_slist_length(objects);
        e_client_util_free_object_slist(objects);
        if (!listed) {
            g_printerr("larkway-calendar-reader: calendar %s cannot be read: %s\n", each.uid.c_str(),
                error ? error->message : "no reason given");
            g_clear_error(&error);
            return false;
        }
        calendar = index;
        order = 0;
        instances = 0;
        e_cal_client_generate_instances_sync(each.client, from, to, cancellable, instanceFound, this);
        // Events in the range that made no occurrence: the server failed in between.
        if (found > 0 && instances == 0 && !g_cancellable_is_cancelled(cancellable)) {
            g_printerr("larkway-calendar-reader: the events of calendar %s cannot be read\n", each.uid.c_str());
            return false;
        }
        return true;
    }

    std::string line()
    {
        std::string out = "{\"answer\":";
        appendJsonString(out, query.id.c_str());
        out += ",\"files\":" + files + "],\"unread\":" + unread + "],\"unreadFiles\":" + unreadFiles
            + "],\"more\":" + std::to_string(selection.more) + ",\"events\":" + selection.events() + '}';
        return out;
    }
};

CalendarServerReader::CalendarServerReader(GMainLoop *loop)
    : m_loop(loop)
    , m_cancellable(g_cancellable_new())
    , m_queryCancellable(g_cancellable_new())
{ }

CalendarServerReader::~CalendarServerReader()
{
    // Replies still on their way find nothing to do.
    ++m_generation;
    g_cancellable_cancel(m_cancellable);
    g_cancellable_cancel(m_queryCancellable);
    for (guint source : { m_reloadTimeout, m_changedTimeout, m_inputWatch }) {
        if (source)
            g_source_remove(source);
    }
    if (m_registry) {
        for (gulong handler : m_registrySignals)
            g_signal_handler_disconnect(m_registry, handler);
    }
    clearCalendars();
    // The thread stops at the cancellation; what it holds is let go on this one.
    if (m_answering)
        m_answering->going = true;
    while (m_answering)
        g_main_context_iteration(nullptr, TRUE);
    if (m_input)
        g_io_channel_unref(m_input);
    if (m_registry)
        g_object_unref(m_registry);
    g_object_unref(m_cancellable);
    g_object_unref(m_queryCancellable);
}

void CalendarServerReader::start()
{
    m_input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(m_input, nullptr, nullptr);
    g_io_channel_set_flags(m_input, G_IO_FLAG_NONBLOCK, nullptr);
    m_inputWatch = g_io_add_watch(m_input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), inputReady, this);
    e_source_registry_new(m_cancellable, registryReady, this);
}

void CalendarServerReader::registryReady(GObject *, GAsyncResult *result, gpointer data)
{
    auto *self = static_cast<CalendarServerReader *>(data);
    GError *error = nullptr;
    self->m_registry = e_source_registry_new_finish(result, &error);
    if (!self->m_registry) {
        self->fail(error ? error->message : "the source registry cannot be reached");
        g_clear_error(&error);
        return;
    }
    // Without an owner of its bus name the registry is made all the same, holding nothing; a running
    // one always holds its built-in sources.
    GList *all = e_source_registry_list_sources(self->m_registry, nullptr);
    const bool running = all != nullptr;
    g_list_free_full(all, g_object_unref);
    if (!running) {
        self->fail("the source registry is not running and cannot be started");
        return;
    }
    for (const char *signal :
        { "source-added", "source-removed", "source-changed", "source-enabled", "source-disabled" })
        self->m_registrySignals.push_back(g_signal_connect(self->m_registry, signal, G_CALLBACK(sourcesChanged), self));
    self->loadCalendars();
}

void CalendarServerReader::loadCalendars()
{
    clearCalendars();
    ++m_generation;
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    m_cancellable = g_cancellable_new();
    m_loaded = false;
    m_forceReload = false;

    GList *sources = shownSources(m_registry);
    m_loadedSignature = signatureOf(sources);
    for (GList *link = sources; link; link = link->next) {
        Calendar calendar;
        calendar.source = E_SOURCE(g_object_ref(link->data));
        calendar.file = customFile(calendar.source);
        calendar.uid = e_source_get_uid(calendar.source);
        m_calendars.push_back(calendar);
    }
    g_list_free_full(sources, g_object_unref);

    m_connecting = int(m_calendars.size());
    m_connected = 0;
    if (m_calendars.empty()) {
        calendarSettled();
        return;
    }
    // Remote calendars are not waited for: the server answers from its copy of them.
    for (size_t index = 0; index < m_calendars.size(); ++index)
        e_cal_client_connect(m_calendars[index].source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), m_cancellable,
            clientConnected, new Pending { this, m_generation, index });
}

void CalendarServerReader::clientConnected(GObject *, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending *>(data));
    CalendarServerReader *self = pending->reader;
    GError *error = nullptr;
    EClient *client = e_cal_client_connect_finish(result, &error);
    if (pending->isStale(client, &error))
        return;
    Calendar &calendar = self->m_calendars[pending->index];
    if (!client) {
        g_printerr("larkway-calendar-reader: calendar %s cannot be opened: %s\n", e_source_get_uid(calendar.source),
            error ? error->message : "no reason given");
        g_clear_error(&error);
    } else {
        ++self->m_connected;
        calendar.client = E_CAL_CLIENT(client);
        g_signal_connect(client, "backend-died", G_CALLBACK(backendDied), self);
        // Every change of the calendar is reported, none of what it holds now.
        ++self->m_connecting;
        e_cal_client_get_view(calendar.client, "#t", self->m_cancellable, viewReady,
            new Pending { self, self->m_generation, pending->index });
    }
    if (--self->m_connecting == 0)
        self->calendarSettled();
}

void CalendarServerReader::viewReady(GObject *client, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending *>(data));
    CalendarServerReader *self = pending->reader;
    GError *error = nullptr;
    ECalClientView *view = nullptr;
    const bool made = e_cal_client_get_view_finish(E_CAL_CLIENT(client), result, &view, &error);
    if (pending->isStale(view, &error))
        return;
    Calendar &calendar = self->m_calendars[pending->index];
    if (!made || !view) {
        g_printerr("larkway-calendar-reader: the changes of calendar %s cannot be followed: %s\n",
            e_source_get_uid(calendar.source), error ? error->message : "no reason given");
        g_clear_error(&error);
    } else {
        calendar.view = view;
        e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
        GSList fields = { const_cast<char *>("UID"), nullptr };
        e_cal_client_view_set_fields_of_interest(view, &fields, nullptr);
        for (const char *signal : { "objects-added", "objects-modified", "objects-removed" })
            g_signal_connect(view, signal, G_CALLBACK(objectsChanged), self);
        e_cal_client_view_start(view, &error);
        if (error) {
            g_printerr("larkway-calendar-reader: the changes of calendar %s cannot be followed: %s\n",
                e_source_get_uid(calendar.source), error->message);
            g_clear_error(&error);
        }
    }
    if (--self->m_connecting == 0)
        self->calendarSettled();
}

void CalendarServerReader::calendarSettled()
{
    // A server that opens none of its calendars serves nothing: the caller reads the files instead.
    if (!m_calendars.empty() && m_connected == 0) {
        fail("no calendar could be opened");
        return;
    }
    m_loaded = true;
    answerWaiting();
    if (m_announceWhenLoaded) {
        m_announceWhenLoaded = false;
        scheduleChanged();
    }
}

void CalendarServerReader::clearCalendars()
{
    for (Calendar &calendar : m_calendars) {
        if (calendar.view) {
            g_signal_handlers_disconnect_by_data(calendar.view, this);
            e_cal_client_view_stop(calendar.view, nullptr);
            g_object_unref(calendar.view);
        }
        if (calendar.client) {
            g_signal_handlers_disconnect_by_data(calendar.client, this);
            g_object_unref(calendar.client);
        }
        g_object_unref(calendar.source);
    }
    m_calendars.clear();
}

void CalendarServerReader::sourcesChanged(ESourceRegistry *, ESource *, gpointer data)
{
    static_cast<CalendarServerReader *>(data)->scheduleReload(0);
}

void CalendarServerReader::objectsChanged(ECalClientView *, gpointer, gpointer data)
{
    static_cast<CalendarServerReader *>(data)->scheduleChanged();
}

void CalendarServerReader::backendDied(EClient *, gpointer data)
{
    auto *self = static_cast<CalendarServerReader *>(data);
    self->m_forceReload = true;
    self->scheduleReload(backendRestartMSecs);
}

void CalendarServerReader::scheduleReload(guint delayMSecs)
{
    if (m_reloadTimeout || !m_registry)
        return;
    m_reloadTimeout = g_timeout_add(
        delayMSecs,
        [](gpointer data) -> gboolean {
            auto *self = static_cast<CalendarServerReader *>(data);
            self->m_reloadTimeout = 0;
            // Most changes of a source (a colour, a sync time) change nothing that is read.
            GList *sources = shownSources(self->m_registry);
            const bool same = signatureOf(sources) == self->m_loadedSignature;
            g_list_free_full(sources, g_object_unref);
            if (same && !self->m_forceReload)
                return G_SOURCE_REMOVE;
            self->m_announceWhenLoaded = true;
            self->loadCalendars();
            return G_SOURCE_REMOVE;
        },
        this);
}

void CalendarServerReader::scheduleChanged()
{
    if (m_changedTimeout)
        return;
    // A moment for the signals of one change to gather, and never sooner than the interval after the
    // last notice: a calendar being synced signals once for each of its events.
    gint64 delayMSecs = changeSettleMSecs;
    if (m_lastNoticeAt >= 0) {
        const gint64 due = m_lastNoticeAt / 1000 + CalendarLimits::changeNoticeIntervalMSecs;
        delayMSecs = std::max(delayMSecs, due - g_get_monotonic_time() / 1000);
    }
    m_changedTimeout = g_timeout_add(
        guint(delayMSecs),
        [](gpointer data) -> gboolean {
            auto *self = static_cast<CalendarServerReader *>(data);
            self->m_changedTimeout = 0;
            self->m_lastNoticeAt = g_get_monotonic_time();
            self->writeLine("{\"changed\":true}");
            return G_SOURCE_REMOVE;
        },
        this);
}

gboolean CalendarServerReader::inputReady(GIOChannel *channel, GIOCondition, gpointer data)
{
    auto *self = static_cast<CalendarServerReader *>(data);
    for (;;) {
        gchar *line = nullptr;
        gsize length = 0;
        const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
        if (status == G_IO_STATUS_AGAIN)
            return G_SOURCE_CONTINUE;
        if (status != G_IO_STATUS_NORMAL) {
            // The program that asks has gone.
            g_free(line);
            self->m_inputWatch = 0;
            g_main_loop_quit(self->m_loop);
            return G_SOURCE_REMOVE;
        }
        std::istringstream words(std::string(line, length));
        g_free(line);
        std::string command;
        Query query;
        long long start = 0;
        long long end = 0;
        if (words >> command && command == "ping") {
            self->writeLine("{\"alive\":true}");
            continue;
        }
        if (!(words >> query.id >> start >> end) || command != "query" || end <= start) {
            g_printerr("larkway-calendar-reader: a request it does not know was ignored\n");
            continue;
        }
        words >> query.zone;
        query.start = time_t(start);
        query.end = time_t(end);
        self->m_waiting.push_back(query);
        self->answerWaiting();
    }
}

void CalendarServerReader::answerWaiting()
{
    if (!m_loaded || m_answering || m_waiting.empty())
        return;
    const Query query = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    ICalTimezone *zone = query.zone.empty() ? nullptr : i_cal_timezone_get_builtin_timezone(query.zone.c_str());
    if (!zone)
        zone = e_cal_util_get_system_timezone();
    if (!zone)
        zone = i_cal_timezone_get_utc_timezone();
    auto *answering = new Answering(this, query, zone);
    for (const Calendar &calendar : m_calendars) {
        if (calendar.client) {
            e_cal_client_set_default_timezone(calendar.client, zone);
            answering->calendars.push_back(
                { E_CAL_CLIENT(g_object_ref(calendar.client)), calendar.uid, calendar.file });
        } else {
            answering->appendUnread(calendar.uid, calendar.file);
        }
    }
    // Expanding a crowded calendar takes a while: a thread does it, so that a ping is answered at once.
    m_answering = answering;
    GTask *task = g_task_new(nullptr, m_queryCancellable, answered, answering);
    g_task_set_task_data(task, answering, nullptr);
    g_task_run_in_thread(task, answerOnThread);
    g_object_unref(task);
}

void CalendarServerReader::answerOnThread(GTask *task, gpointer, gpointer data, GCancellable *cancellable)
{
    auto *answering = static_cast<Answering *>(data);
    for (size_t index = 0; index < answering->calendars.size(); ++index) {
        if (g_cancellable_is_cancelled(cancellable))
            break;
        const Answering::Calendar &calendar = answering->calendars[index];
        if (!answering->read(index, cancellable))
            answering->appendUnread(calendar.uid, calendar.file);
        else if (!calendar.file.empty())
            Answering::appendListed(answering->files, calendar.file);
    }
    g_task_return_boolean(task, TRUE);
}

void CalendarServerReader::answered(GObject *, GAsyncResult *, gpointer data)
{
    std::unique_ptr<Answering> answering(static_cast<Answering *>(data));
    CalendarServerReader *self = answering->reader;
    self->m_answering = nullptr;
    // A reader that is going only waited for the thread to end.
    if (answering->going)
        return;
    self->writeLine(answering->line());
    self->answerWaiting();
}

void CalendarServerReader::fail(const std::string &message)
{
    std::string line = "{\"unavailable\":";
    appendJsonString(line, message.c_str());
    line += '}';
    writeLine(line);
    m_exitStatus = 2;
    g_main_loop_quit(m_loop);
}

void CalendarServerReader::writeLine(const std::string &line)
{
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF
        || std::fflush(stdout) != 0)
        g_main_loop_quit(m_loop); // nobody reads any more
}
