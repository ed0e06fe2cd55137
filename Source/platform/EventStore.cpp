// SPDX-License-Identifier: MIT
#include "platform/EventStore.h"

#include "platform/NotificationCenter.h"
#include "platform/Parallel.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <libical/ical.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <vector>

namespace {

constexpr qint64 msecsPerDay = 86400 * 1000;

// Key-file text (Evolution's source files, KDE's resource files): the value of key in group, if any.
QString keyFileValue(const QString &path, const QString &group, const QStringList &keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    QString current;
    QString found;
    bool hasFound = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        if (current != group || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        if (keys.contains(line.left(equals).trimmed()) && !hasFound) {
            found = line.mid(equals + 1).trimmed();
            hasFound = true;
        }
    }
    return found;
}

bool isSwitchedOff(const QString &sourceFile)
{
    return keyFileValue(sourceFile, QStringLiteral("Data Source"), { QStringLiteral("Enabled") })
               .compare(QLatin1String("false"), Qt::CaseInsensitive)
        == 0
        || keyFileValue(sourceFile, QStringLiteral("Calendar"), { QStringLiteral("Selected") })
               .compare(QLatin1String("false"), Qt::CaseInsensitive)
        == 0;
}

QString expandHome(QString path, const QString &home)
{
    path.replace(QLatin1String("${HOME}"), home);
    path.replace(QLatin1String("$HOME"), home);
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    return path;
}

struct FileSignature
{
    qint64 size = -1;
    qint64 modified = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileSignature &) const = default;
};

std::optional<FileSignature> signatureOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileSignature { qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
        quint64(status.st_ino), quint64(status.st_dev) };
}

// Where a wall-clock time is: floating times are the user's local time.
struct Zone
{
    enum Kind
    {
        Floating,
        Utc,
        Calendar, // a VTIMEZONE of the file
        System,
    };
    Kind kind = Floating;
    icaltimezone *calendarZone = nullptr;
    QTimeZone systemZone;
};

// A time as milliseconds since 1970; a date is the start of that local day.
qint64 utcMSecs(const icaltimetype &time, const Zone &zone)
{
    if (time.is_date)
        return QDate(time.year, time.month, time.day).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    const QDate date(time.year, time.month, time.day);
    const QTime clock(time.hour, time.minute, time.second);
    switch (zone.kind) {
    case Zone::Utc:
        return QDateTime(date, clock, Qt::UTC).toMSecsSinceEpoch();
    case Zone::Calendar: {
        icaltimetype local = time;
        local.zone = nullptr;
        return qint64(icaltime_as_timet_with_zone(local, zone.calendarZone)) * 1000;
    }
    case Zone::System:
        return QDateTime(date, clock, zone.systemZone).toMSecsSinceEpoch();
    case Zone::Floating:
        break;
    }
    return QDateTime(date, clock, Qt::LocalTime).toMSecsSinceEpoch();
}

// The wall clock in zone at a moment, with no zone attached.
icaltimetype wallClock(qint64 msecs, const Zone &zone, bool isDate)
{
    QDateTime moment;
    icaltimetype time = icaltime_null_time();
    if (zone.kind == Zone::Calendar) {
        time = icaltime_from_timet_with_zone(time_t(msecs / 1000), 0, zone.calendarZone);
    } else {
        switch (zone.kind) {
        case Zone::Utc:
            moment = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
            break;
        case Zone::System:
            moment = QDateTime::fromMSecsSinceEpoch(msecs, zone.systemZone);
            break;
        default:
            moment = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
            break;
        }
        time.year = moment.date().year();
        time.month = moment.date().month();
        time.day = moment.date().day();
        time.hour = moment.time().hour();
        time.minute = moment.time().minute();
        time.second = moment.time().second();
    }
    time.zone = nullptr;
    time.is_date = isDate ? 1 : 0;
    if (isDate)
        time.hour = time.minute = time.second = 0;
    return time;
}

QTimeZone systemZoneNamed(const QString &tzid)
{
    // Desktop programs write zone names with a prefix of their own
    // ("/freeassociation.sourceforge.net/Europe/Berlin"); the IANA name is the longest valid tail.
    QString name = tzid.trimmed();
    while (!name.isEmpty()) {
        const QByteArray id = name.toUtf8();
        if (QTimeZone::isTimeZoneIdAvailable(id))
            return QTimeZone(id);
        const qsizetype slash = name.indexOf(u'/');
        if (slash < 0)
            break;
        name = name.mid(slash + 1);
    }
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(tzid.trimmed().toUtf8());
    return windows.isEmpty() ? QTimeZone() : QTimeZone(windows);
}

// The zones a calendar's times name, looked up once per name.
struct ZoneLookup
{
    icalcomponent *calendar = nullptr;
    QHash<QByteArray, Zone> named;
};

Zone zoneOf(icalproperty *property, const icaltimetype &time, ZoneLookup &zones)
{
    Zone zone;
    if (time.is_date)
        return zone;
    if (icaltime_is_utc(time)) {
        zone.kind = Zone::Utc;
        return zone;
    }
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char *tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
    if (!tzid || !*tzid)
        return zone;
    const QByteArray name(tzid);
    if (const auto known = zones.named.constFind(name); known != zones.named.constEnd())
        return *known;
    if (icaltimezone *own = icalcomponent_get_timezone(zones.calendar, tzid)) {
        zone.kind = Zone::Calendar;
        zone.calendarZone = own;
    } else {
        zone.systemZone = systemZoneNamed(QString::fromUtf8(tzid));
        if (zone.systemZone.isValid())
            zone.kind = Zone::System;
    }
    zones.named.insert(name, zone);
    return zone;
}

// Identifies one occurrence for EXDATE and RECURRENCE-ID: the UTC moment, or the day of a date.
qint64 instanceKey(const icaltimetype &time, const Zone &zone)
{
    if (time.is_date)
        return -QDate(time.year, time.month, time.day).toJulianDay() - 1;
    return utcMSecs(time, zone);
}

struct Moment
{
    icaltimetype time;
    Zone zone;
    std::optional<qint64> endMSecs; // an RDATE period's own end
};

// One VEVENT as the queries need it.
struct Event
{
    QString uid;
    QString title;
    icaltimetype start;
    Zone zone;
    bool allDay = false;
    qint64 durationMSecs = 0; // timed events
    qint64 durationDays = 1; // all-day events
    // On the heap: libical's rule is kilobytes large, and events are moved as the list grows.
    std::shared_ptr<const icalrecurrencetype> rule;
    std::vector<Moment> rdates;
    QSet<qint64> exdates;
    std::optional<qint64> recurrenceKey; // an override of one occurrence
    bool cancelled = false;
};

struct ComponentDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};

struct CachedFile
{
    FileSignature signature;
    // The parsed pieces of the file; the events point into their time zones.
    std::vector<std::unique_ptr<icalcomponent, ComponentDeleter>> roots;
    std::vector<Event> events;
};

std::optional<Event> eventFrom(icalcomponent *component, ZoneLookup &zones)
{
    icalproperty *startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return std::nullopt;
    Event event;
    event.start = icalproperty_get_dtstart(startProperty);
    if (icaltime_is_null_time(event.start) || !icaltime_is_valid_time(event.start))
        return std::nullopt;
    event.zone = zoneOf(startProperty, event.start, zones);
    event.start.zone = nullptr;
    event.allDay = event.start.is_date;
    if (const char *uid = icalcomponent_get_uid(component))
        event.uid = QString::fromUtf8(uid);
    if (icalproperty *summary = icalcomponent_get_first_property(component, ICAL_SUMMARY_PROPERTY))
        event.title = QString::fromUtf8(icalproperty_get_summary(summary));
    if (icalproperty *status = icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY))
        event.cancelled = icalproperty_get_status(status) == ICAL_STATUS_CANCELLED;

    icalproperty *endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY);
    icalproperty *durationProperty = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY);
    if (endProperty) {
        icaltimetype end = icalproperty_get_dtend(endProperty);
        const Zone endZone = zoneOf(endProperty, end, zones);
        end.zone = nullptr;
        if (event.allDay) {
            event.durationDays = std::max<qint64>(1,
                QDate(event.start.year, event.start.month, event.start.day)
                    .daysTo(QDate(end.year, end.month, end.day)));
        } else {
            event.durationMSecs = std::max<qint64>(0, utcMSecs(end, endZone) - utcMSecs(event.start, event.zone));
        }
    } else if (durationProperty) {
        const qint64 seconds = icaldurationtype_as_int(icalproperty_get_duration(durationProperty));
        if (event.allDay)
            event.durationDays = std::max<qint64>(1, seconds / 86400);
        else
            event.durationMSecs = std::max<qint64>(0, seconds * 1000);
    }

    if (icalproperty *recurrenceId = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY)) {
        icaltimetype original = icalproperty_get_recurrenceid(recurrenceId);
        const Zone originalZone = zoneOf(recurrenceId, original, zones);
        original.zone = nullptr;
        event.recurrenceKey = instanceKey(original, originalZone);
        return event;
    }

    if (icalproperty *rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        if (recurrence.freq != ICAL_NO_RECURRENCE) {
            // The iterator compares UNTIL with wall-clock occurrences: give it the event's wall clock.
            if (!icaltime_is_null_time(recurrence.until) && !recurrence.until.is_date
                && icaltime_is_utc(recurrence.until)) {
                icaltimetype until = recurrence.until;
                until.zone = nullptr;
                Zone utc;
                utc.kind = Zone::Utc;
                recurrence.until = wallClock(utcMSecs(until, utc), event.zone, false);
            }
            recurrence.until.zone = nullptr;
            event.rule = std::make_shared<const icalrecurrencetype>(recurrence);
        }
    }
    for (icalproperty *rdate = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY); rdate;
         rdate = icalcomponent_get_next_property(component, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
        Moment moment;
        if (!icaltime_is_null_time(value.time)) {
            moment.time = value.time;
        } else if (!icalperiodtype_is_null_period(value.period)) {
            moment.time = value.period.start;
        } else {
            continue;
        }
        moment.zone = zoneOf(rdate, moment.time, zones);
        if (!icaltime_is_null_time(value.period.end)) {
            icaltimetype end = value.period.end;
            const Zone endZone = zoneOf(rdate, end, zones);
            end.zone = nullptr;
            moment.endMSecs = utcMSecs(end, endZone);
        }
        moment.time.zone = nullptr;
        event.rdates.push_back(moment);
    }
    for (icalproperty *exdate = icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(component, ICAL_EXDATE_PROPERTY)) {
        icaltimetype time = icalproperty_get_exdate(exdate);
        if (icaltime_is_null_time(time))
            continue;
        const Zone zone = zoneOf(exdate, time, zones);
        time.zone = nullptr;
        event.exdates.insert(instanceKey(time, zone));
    }
    return event;
}

void collectEvents(icalcomponent *root, std::vector<Event> &events)
{
    std::vector<icalcomponent *> calendars;
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root);
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent *child = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); child;
             child = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(child);
    }
    for (icalcomponent *calendar : calendars) {
        ZoneLookup zones { calendar, {} };
        events.reserve(events.size() + size_t(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT)));
        for (icalcomponent *component = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); component;
             component = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            if (std::optional<Event> event = eventFrom(component, zones))
                events.push_back(std::move(*event));
        }
    }
}

// Events in one piece at least: a file with fewer than two pieces' worth is parsed whole.
constexpr qsizetype eventsPerPiece = 400;

bool isLine(QByteArrayView line, QByteArrayView content)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line.compare(content, Qt::CaseInsensitive) == 0;
}

// A large calendar cut into texts that parse side by side: the file without its events, then
// calendars of whole events, each with a copy of the file's time zones. None when the file is small
// or its outline is not the plain one (a single calendar whose components all end), which libical
// then reads in one piece as it can.
std::vector<QByteArray> piecesOf(const QByteArray &text, int pieceCount)
{
    struct Span
    {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Span> events;
    QByteArray zones;
    int depth = 0;
    int calendars = 0;
    // The event or time zone being read: where it starts and its own depth.
    std::optional<Span> open;
    bool openIsEvent = false;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype next = text.indexOf('\n', at);
        next = next < 0 ? text.size() : next + 1;
        const QByteArrayView line = QByteArrayView(text).sliced(at, next - at);
        const bool begins = line.size() > 6 && line.first(6).compare("BEGIN:", Qt::CaseInsensitive) == 0;
        const bool ends = line.size() > 4 && line.first(4).compare("END:", Qt::CaseInsensitive) == 0;
        if (begins) {
            if (depth == 0 && ++calendars > 1)
                return {};
            if (depth == 1 && !open && (isLine(line, "BEGIN:VEVENT") || isLine(line, "BEGIN:VTIMEZONE"))) {
                open = Span { at, 0 };
                openIsEvent = isLine(line, "BEGIN:VEVENT");
            }
            ++depth;
        } else if (ends) {
            if (--depth < 0)
                return {};
            if (depth == 1 && open) {
                open->end = next;
                if (openIsEvent)
                    events.push_back(*open);
                else
                    zones += QByteArrayView(text).sliced(open->start, next - open->start);
                open.reset();
            }
        }
        at = next;
    }
    if (depth != 0 || open || qsizetype(events.size()) < 2 * eventsPerPiece)
        return {};

    std::vector<QByteArray> pieces;
    QByteArray frame;
    frame.reserve(text.size());
    qsizetype copied = 0;
    for (const Span &event : events) {
        frame += QByteArrayView(text).sliced(copied, event.start - copied);
        copied = event.end;
    }
    frame += QByteArrayView(text).sliced(copied);
    pieces.push_back(std::move(frame));
    pieceCount = int(std::clamp<qsizetype>(qsizetype(events.size()) / eventsPerPiece, 1, pieceCount));
    const qsizetype perPiece = (qsizetype(events.size()) + pieceCount - 1) / pieceCount;
    for (qsizetype first = 0; first < qsizetype(events.size()); first += perPiece) {
        const qsizetype last = std::min(first + perPiece, qsizetype(events.size())) - 1;
        QByteArray piece = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zones;
        for (qsizetype i = first; i <= last; ++i)
            piece += QByteArrayView(text).sliced(events[i].start, events[i].end - events[i].start);
        piece += "END:VCALENDAR\r\n";
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// The file parsed, or none when it cannot be read, is too large or is not iCalendar text.
std::optional<CachedFile> parseFile(const QString &path, const FileSignature &signature)
{
    if (signature.size > EventStore::maximumFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(EventStore::maximumFileSize + 1);
    if (text.size() > EventStore::maximumFileSize || text.contains('\0'))
        return std::nullopt;
    const qsizetype begin = text.indexOf("BEGIN:VCALENDAR");
    if (begin < 0 || !text.left(begin).trimmed().isEmpty())
        return std::nullopt;
    CachedFile cached;
    cached.signature = signature;
    // Two cores are left to the rest of the program (the main thread above all).
    std::vector<QByteArray> pieces = piecesOf(text, std::max(1, QThread::idealThreadCount() - 2));
    if (pieces.empty()) {
        icalcomponent *root = icalparser_parse_string(text.constData());
        if (!root)
            return std::nullopt;
        cached.roots.emplace_back(root);
        collectEvents(root, cached.events);
        return cached;
    }
    // The pieces are parsed side by side; their events join in file order.
    cached.roots.resize(pieces.size());
    std::vector<std::vector<Event>> events(pieces.size());
    Parallel::forEachIndex(qsizetype(pieces.size()), [&](qsizetype index) {
        cached.roots[size_t(index)].reset(icalparser_parse_string(pieces[size_t(index)].constData()));
        if (icalcomponent *root = cached.roots[size_t(index)].get())
            collectEvents(root, events[size_t(index)]);
    });
    if (!cached.roots.front())
        return std::nullopt;
    size_t count = 0;
    for (const std::vector<Event> &piece : events)
        count += piece.size();
    cached.events.reserve(count);
    for (std::vector<Event> &piece : events)
        cached.events.insert(
            cached.events.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
    return cached;
}

bool overlaps(qint64 start, qint64 end, qint64 windowStart, qint64 windowEnd)
{
    if (end <= start)
        return start >= windowStart && start < windowEnd;
    return start < windowEnd && end > windowStart;
}

void addOccurrence(QList<CalendarEvent> &events, const Event &event, const icaltimetype &start, const Zone &zone,
    std::optional<qint64> periodEnd, qint64 windowStart, qint64 windowEnd)
{
    const qint64 startMSecs = utcMSecs(start, zone);
    qint64 endMSecs;
    if (event.allDay)
        endMSecs = QDate(start.year, start.month, start.day)
                       .addDays(event.durationDays)
                       .startOfDay(Qt::LocalTime)
                       .toMSecsSinceEpoch();
    else
        endMSecs = periodEnd.value_or(startMSecs + event.durationMSecs);
    if (!overlaps(startMSecs, endMSecs, windowStart, windowEnd))
        return;
    events.append(CalendarEvent { event.title, QDateTime::fromMSecsSinceEpoch(startMSecs, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(endMSecs, Qt::UTC), event.allDay });
}

// Whether a wall-clock day could hold a part of the window, with a margin for zone offsets.
bool nearWindow(const icaltimetype &start, qint64 lengthDays, qint64 firstDay, qint64 lastDay)
{
    const qint64 day = QDate(start.year, start.month, start.day).toJulianDay();
    return day <= lastDay + 1 && day + lengthDays >= firstDay - 1;
}

}

struct EventStore::Worker
{
    Sources sources;
    std::map<QString, CachedFile> files;
    QStringList readPaths;
    bool scanned = false;
    // A change found by a query that has not been announced yet.
    bool unannounced = false;

    // A file changed in place that does not read now may be half written (a program truncates it,
    // then writes): what it held before stays until the change settles. File times are the real
    // clock's, not the program's Clock.
    static bool isBeingWritten(const FileSignature &signature)
    {
        const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch())
                               .count();
        const qint64 age = now - signature.modified;
        return age >= 0 && age < qint64(EventStore::changeSettleMSecs) * 1000000 / 2;
    }

    // Reads what changed since the last scan; true when anything did.
    bool refresh()
    {
        const QStringList paths = EventStore::Worker::pathsOf(sources);
        const bool firstScan = !scanned;
        bool changed = firstScan || paths != readPaths;
        scanned = true;
        readPaths = paths;
        std::map<QString, CachedFile> kept;
        for (const QString &path : paths) {
            const std::optional<FileSignature> signature = signatureOf(path);
            auto cached = files.find(path);
            if (cached != files.end() && signature && cached->second.signature == *signature) {
                kept.emplace(path, std::move(cached->second));
                continue;
            }
            changed = true;
            if (!signature)
                continue;
            if (std::optional<CachedFile> parsed = parseFile(path, *signature))
                kept.emplace(path, std::move(*parsed));
            else if (cached != files.end() && isBeingWritten(*signature))
                kept.emplace(path, std::move(cached->second)); // read again once the change settles
        }
        changed = changed || kept.size() != files.size();
        files = std::move(kept);
        unannounced = unannounced || (changed && !firstScan);
        return changed;
    }

    QList<CalendarEvent> events(qint64 windowStart, qint64 windowEnd)
    {
        refresh();
        QList<CalendarEvent> found;
        const qint64 firstDay = QDateTime::fromMSecsSinceEpoch(windowStart, Qt::LocalTime).date().toJulianDay();
        const qint64 lastDay = QDateTime::fromMSecsSinceEpoch(windowEnd, Qt::LocalTime).date().toJulianDay();
        for (const QString &path : readPaths) {
            const auto file = files.find(path);
            if (file == files.end())
                continue;
            const std::vector<Event> &list = file->second.events;
            // Occurrences replaced by an override, per event.
            QHash<QString, QSet<qint64>> overridden;
            for (const Event &event : list) {
                if (event.recurrenceKey)
                    overridden[event.uid].insert(*event.recurrenceKey);
            }
            for (const Event &event : list) {
                if (event.cancelled)
                    continue;
                if (event.recurrenceKey || (!event.rule && event.rdates.empty())) {
                    const qint64 days = event.allDay ? event.durationDays : event.durationMSecs / msecsPerDay + 1;
                    if (nearWindow(event.start, days, firstDay, lastDay))
                        addOccurrence(found, event, event.start, event.zone, std::nullopt, windowStart, windowEnd);
                    continue;
                }
                expand(event, overridden.value(event.uid), windowStart, windowEnd, firstDay, lastDay, found);
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
            if (a.allDay != b.allDay)
                return a.allDay;
            if (a.startDate != b.startDate)
                return a.startDate < b.startDate;
            return a.title.localeAwareCompare(b.title) < 0;
        });
        return found;
    }

    static void expand(const Event &event, const QSet<qint64> &overridden, qint64 windowStart, qint64 windowEnd,
        qint64 firstDay, qint64 lastDay, QList<CalendarEvent> &found)
    {
        const qint64 lengthDays = event.allDay ? event.durationDays : event.durationMSecs / msecsPerDay + 1;
        const auto take = [&](const icaltimetype &time, const Zone &zone, std::optional<qint64> periodEnd) {
            const qint64 key = instanceKey(time, zone);
            if (event.exdates.contains(key) || overridden.contains(key))
                return;
            addOccurrence(found, event, time, zone, periodEnd, windowStart, windowEnd);
        };
        // DTSTART is always an occurrence.
        QSet<qint64> seen;
        if (nearWindow(event.start, lengthDays, firstDay, lastDay)) {
            seen.insert(instanceKey(event.start, event.zone));
            take(event.start, event.zone, std::nullopt);
        }
        for (const Moment &rdate : event.rdates) {
            if (!nearWindow(rdate.time, lengthDays, firstDay, lastDay)
                || seen.contains(instanceKey(rdate.time, rdate.zone)))
                continue;
            seen.insert(instanceKey(rdate.time, rdate.zone));
            take(rdate.time, rdate.zone, rdate.endMSecs);
        }
        if (!event.rule)
            return;

        icalrecur_iterator *iterator = icalrecur_iterator_new(*event.rule, event.start);
        if (!iterator)
            return;
        // Start near the window rather than at DTSTART, so that an old endless rule costs nothing;
        // a rule with COUNT has to be counted from its start.
        if (event.rule->count == 0) {
            const QDate from = QDate::fromJulianDay(firstDay - lengthDays - 2);
            icaltimetype near = icaltime_null_time();
            near.year = from.year();
            near.month = from.month();
            near.day = from.day();
            near.is_date = event.start.is_date;
            if (icaltime_compare(near, event.start) > 0)
                icalrecur_iterator_set_start(iterator, near);
        }
        for (int step = 0; step < EventStore::maximumRecurrenceSteps; ++step) {
            icaltimetype time = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(time))
                break;
            time.zone = nullptr;
            const qint64 day = QDate(time.year, time.month, time.day).toJulianDay();
            if (day > lastDay + 1)
                break;
            if (!nearWindow(time, lengthDays, firstDay, lastDay))
                continue;
            const qint64 key = instanceKey(time, event.zone);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            take(time, event.zone, std::nullopt);
        }
        icalrecur_iterator_free(iterator);
    }

    static QStringList pathsOf(const Sources &sources);
};

QStringList EventStore::Worker::pathsOf(const Sources &sources)
{
    QStringList paths;
    const auto add = [&paths](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        if (!clean.isEmpty() && !paths.contains(clean))
            paths.append(clean);
    };

    // Evolution's local calendars, "system" being the built-in one.
    if (!sources.dataHome.isEmpty()) {
        const QDir calendars(sources.dataHome + QStringLiteral("/evolution/calendar"));
        const QString sourceFolder = sources.configHome + QStringLiteral("/evolution/sources/");
        for (const QString &source : calendars.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            QStringList sourceFiles { sourceFolder + source + QStringLiteral(".source") };
            if (source == QLatin1String("system"))
                sourceFiles.append(sourceFolder + QStringLiteral("system-calendar.source"));
            if (std::any_of(sourceFiles.cbegin(), sourceFiles.cend(), isSwitchedOff))
                continue;
            const QString file = calendars.filePath(source + QStringLiteral("/calendar.ics"));
            if (QFileInfo(file).isFile())
                add(file);
        }
    }
    // KDE's iCal file resources.
    if (!sources.configHome.isEmpty()) {
        const QDir config(sources.configHome);
        for (const QString &resource :
            config.entryList({ QStringLiteral("akonadi_ical_resource_*rc") }, QDir::Files, QDir::Name)) {
            const QString path = keyFileValue(config.filePath(resource), QStringLiteral("General"),
                { QStringLiteral("Path"), QStringLiteral("Path[$e]") });
            if (!path.isEmpty())
                add(expandHome(path, sources.home));
        }
    }
    // The setting's files and folders.
    for (const QString &entry : sources.calendarFiles) {
        const QString path = expandHome(entry, sources.home);
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir folder(path);
            for (const QString &name : folder.entryList({ QStringLiteral("*.ics") }, QDir::Files, QDir::Name))
                add(folder.filePath(name));
        } else if (!path.isEmpty()) {
            add(path);
        }
    }
    return paths;
}

EventStore::Sources EventStore::Sources::fromEnvironment(const QStringList &calendarFiles)
{
    Sources sources;
    sources.home = QDir::homePath();
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    sources.dataHome = dataHome.isEmpty() ? sources.home + QStringLiteral("/.local/share") : dataHome;
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    sources.configHome = configHome.isEmpty() ? sources.home + QStringLiteral("/.config") : configHome;
    sources.calendarFiles = calendarFiles;
    return sources;
}

EventStore &EventStore::shared()
{
    static EventStore *store = [] {
        UserDefaults &defaults = UserDefaults::standard();
        auto *made = new EventStore(Sources::fromEnvironment(defaults.stringArrayValue(CalendarFilesKey)));
        QObject::connect(&defaults, &UserDefaults::valueChanged, made, [made, &defaults](const QString &key) {
            if (key == CalendarFilesKey)
                made->setCalendarFiles(defaults.stringArrayValue(CalendarFilesKey));
        });
        return made;
    }();
    return *store;
}

EventStore::EventStore(const Sources &sources, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_thread(new QThread(this))
    , m_workerContext(new QObject)
    , m_worker(std::make_shared<Worker>())
    , m_watcher(new QFileSystemWatcher(this))
    , m_settleTimer(new QTimer(this))
{
    // Errors in a file become X-LIC-ERROR properties; they must never end the program.
    icalerror_set_errors_are_fatal(0);
    m_worker->sources = sources;
    m_thread->setObjectName(QStringLiteral("EventStore"));
    m_workerContext->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_workerContext, &QObject::deleteLater);
    m_thread->start();

    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(changeSettleMSecs);
    connect(m_settleTimer, &QTimer::timeout, this, &EventStore::reloadAfterChange);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &EventStore::foldersChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &EventStore::foldersChanged);
    reloadAfterChange();
}

EventStore::~EventStore()
{
    m_thread->quit();
    m_thread->wait();
}

void EventStore::setCalendarFiles(const QStringList &calendarFiles)
{
    m_sources.calendarFiles = calendarFiles;
    std::shared_ptr<Worker> worker = m_worker;
    const Sources sources = m_sources;
    QMetaObject::invokeMethod(
        m_workerContext, [worker, sources] { worker->sources = sources; }, Qt::QueuedConnection);
    reloadAfterChange();
}

void EventStore::requestAccess(QObject *context, std::function<void(bool)> completion)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        this,
        [guard, completion = std::move(completion)] {
            if (guard && completion)
                completion(true);
        },
        Qt::QueuedConnection);
}

void EventStore::eventsMatching(const QDateTime &start, const QDateTime &end, QObject *context,
    std::function<void(const QList<CalendarEvent> &)> completion)
{
    std::shared_ptr<Worker> worker = m_worker;
    const qint64 from = start.toMSecsSinceEpoch();
    const qint64 to = end.toMSecsSinceEpoch();
    QPointer<QObject> guard(context);
    QPointer<EventStore> self(this);
    QMetaObject::invokeMethod(
        m_workerContext,
        [worker, from, to, guard, self, completion = std::move(completion)] {
            QList<CalendarEvent> events = worker->events(from, to);
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self,
                [guard, events = std::move(events), completion] {
                    if (guard && completion)
                        completion(events);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QStringList EventStore::calendarFilePaths() const
{
    return Worker::pathsOf(m_sources);
}

void EventStore::foldersChanged()
{
    m_settleTimer->start();
}

void EventStore::reloadAfterChange()
{
    std::shared_ptr<Worker> worker = m_worker;
    QPointer<EventStore> self(this);
    const Sources sources = m_sources;
    QMetaObject::invokeMethod(
        m_workerContext,
        [worker, self, sources] {
            worker->refresh();
            const bool changed = worker->unannounced;
            worker->unannounced = false;
            // Watch the folders that hold the calendars and those where new ones would appear: a
            // file replaced by renaming another over it is seen only there. The files themselves are
            // watched too, for programs that write them in place.
            QStringList folders;
            for (const QString &path : worker->readPaths)
                folders.append(QFileInfo(path).absolutePath());
            const QStringList files = worker->readPaths;
            if (!sources.dataHome.isEmpty()) {
                const QDir calendars(sources.dataHome + QStringLiteral("/evolution/calendar"));
                folders << calendars.path();
                for (const QString &source : calendars.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    folders << calendars.filePath(source);
            }
            if (!sources.configHome.isEmpty())
                folders << sources.configHome + QStringLiteral("/evolution/sources") << sources.configHome;
            for (const QString &entry : sources.calendarFiles) {
                const QString path = expandHome(entry, sources.home);
                if (!path.isEmpty())
                    folders << (QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath());
            }
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self,
                [self, folders, files, changed] {
                    if (!self)
                        return;
                    self->watchFolders(folders, files);
                    if (changed)
                        NotificationCenter::defaultCenter().post(EventStoreNotifications::EventStoreChanged, self);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void EventStore::watchFolders(const QStringList &folders, const QStringList &files)
{
    // A watched file that was replaced is no longer watched: add the calendars afresh each time.
    if (const QStringList watchedFiles = m_watcher->files(); !watchedFiles.isEmpty())
        m_watcher->removePaths(watchedFiles);
    QStringList existing;
    for (const QString &file : files) {
        if (QFileInfo(file).isFile())
            existing.append(file);
    }
    if (!existing.isEmpty())
        m_watcher->addPaths(existing);

    QStringList wanted;
    for (const QString &folder : folders) {
        // A folder that does not exist yet is seen coming through the nearest one that does.
        QString clean = QDir::cleanPath(folder);
        while (!clean.isEmpty() && !QFileInfo(clean).isDir() && clean != QLatin1String("/"))
            clean = QFileInfo(clean).absolutePath();
        if (!clean.isEmpty() && QFileInfo(clean).isDir() && !wanted.contains(clean))
            wanted.append(clean);
    }
    const QStringList watched = m_watcher->directories();
    for (const QString &folder : watched) {
        if (!wanted.contains(folder))
            m_watcher->removePath(folder);
    }
    for (const QString &folder : wanted) {
        if (!watched.contains(folder))
            m_watcher->addPath(folder);
    }
}
