// SPDX-License-Identifier: MIT
#include "platform/CalendarFile.h"

#include "platform/Parallel.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <libical/ical.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <vector>

// What a read file keeps. In a namespace with a name, not the anonymous one: CalendarFile::Content,
// which holds them, belongs to a class that other sources see.
namespace CalendarFileParts {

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
    // Owned by a VTIMEZONE in one of Content's parsed roots; valid only while that root lives.
    icaltimezone *calendarZone = nullptr;
    QTimeZone systemZone;
};

// One RDATE value: the wall clock, its zone, and for a period its end.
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
    // The wall clock with libical's zone pointer cleared; zone says how to read it.
    icaltimetype start;
    Zone zone;
    bool allDay = false;
    qint64 durationMSecs = 0; // timed events
    qint64 durationDays = 1; // all-day events
    // On the heap: libical's rule is kilobytes large, and events are moved as the list grows.
    std::shared_ptr<const icalrecurrencetype> rule;
    std::vector<Moment> rdates;
    // Keys made by instanceKey, compared with the keys of generated occurrences.
    QSet<qint64> exdates;
    std::optional<qint64> recurrenceKey; // an override of one occurrence
    bool cancelled = false;
};

struct ComponentDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};

}

namespace {

using CalendarFileParts::ComponentDeleter;
using CalendarFileParts::Event;
using CalendarFileParts::Moment;
using CalendarFileParts::Zone;

constexpr qint64 msecsPerDay = 86400 * 1000;

// A time as milliseconds since 1970; a date is the start of that local day.
qint64 utcMSecs(const icaltimetype &time, const Zone &zone)
{
    // A date ignores any zone and means the start of that local day.
    if (time.is_date)
        return QDate(time.year, time.month, time.day).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    const QDate date(time.year, time.month, time.day);
    const QTime clock(time.hour, time.minute, time.second);
    switch (zone.kind) {
    case Zone::Utc:
        return QDateTime(date, clock, Qt::UTC).toMSecsSinceEpoch();
    case Zone::Calendar: {
        icaltimetype local = time;
        // The zone pointer is cleared so libical converts with the given VTIMEZONE; libical
        // answers whole seconds.
        local.zone = nullptr;
        return qint64(icaltime_as_timet_with_zone(local, zone.calendarZone)) * 1000;
    }
    case Zone::System:
        return QDateTime(date, clock, zone.systemZone).toMSecsSinceEpoch();
    case Zone::Floating:
        break;
    }
    // Floating times, and TZIDs that resolved to nothing, are read as local time.
    return QDateTime(date, clock, Qt::LocalTime).toMSecsSinceEpoch();
}

// The wall clock in zone at a moment, with no zone attached.
icaltimetype wallClock(qint64 msecs, const Zone &zone, bool isDate)
{
    QDateTime moment;
    icaltimetype time = icaltime_null_time();
    // The inverse of utcMSecs: in UTC, 0 ms gives 1970-01-01 00:00:00.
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
    // A date keeps only its day.
    if (isDate)
        time.hour = time.minute = time.second = 0;
    return time;
}

QTimeZone systemZoneNamed(const QString &tzid)
{
    // Desktop programs write zone names with a prefix of their own
    // ("/freeassociation.sourceforge.net/Europe/Berlin"); the IANA name is the longest valid tail.
    QString name = tzid.trimmed();
    // Each step drops everything up to the first slash, so "prefix/Europe/Berlin" is tried whole,
    // then as "Europe/Berlin".
    while (!name.isEmpty()) {
        const QByteArray id = name.toUtf8();
        if (QTimeZone::isTimeZoneIdAvailable(id))
            return QTimeZone(id);
        const qsizetype slash = name.indexOf(u'/');
        if (slash < 0)
            break;
        name = name.mid(slash + 1);
    }
    // Windows zone names are the last resort; an unknown name yields an invalid zone, and the time
    // stays floating.
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(tzid.trimmed().toUtf8());
    return windows.isEmpty() ? QTimeZone() : QTimeZone(windows);
}

// The zones a calendar's times name, looked up once per name.
struct ZoneLookup
{
    icalcomponent *calendar = nullptr;
    // Names that resolved to nothing are cached too, as floating zones.
    QHash<QByteArray, Zone> named;
};

Zone zoneOf(icalproperty *property, const icaltimetype &time, ZoneLookup &zones)
{
    Zone zone;
    // Dates and UTC times need no TZID lookup.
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
    // A VTIMEZONE in the file wins over a system zone of the same name.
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
    // A date becomes minus its Julian day minus one, so date keys are negative: Julian day 2460000
    // gives -2460001.
    if (time.is_date)
        return -QDate(time.year, time.month, time.day).toJulianDay() - 1;
    return utcMSecs(time, zone);
}

std::optional<Event> eventFrom(icalcomponent *component, ZoneLookup &zones)
{
    icalproperty *startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    // A VEVENT without a valid DTSTART yields no event.
    if (!startProperty)
        return std::nullopt;
    Event event;
    event.start = icalproperty_get_dtstart(startProperty);
    if (icaltime_is_null_time(event.start) || !icaltime_is_valid_time(event.start))
        return std::nullopt;
    event.zone = zoneOf(startProperty, event.start, zones);
    // The zone was read from the pointer first; from here on, only event.zone says how to read
    // start.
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
        // Counted in whole days, at least one: an end three days after the start gives 3, while an
        // end on the start day or before it gives 1.
        if (event.allDay) {
            event.durationDays = std::max<qint64>(1,
                QDate(event.start.year, event.start.month, event.start.day)
                    .daysTo(QDate(end.year, end.month, end.day)));
        } else {
            // An end before the start makes an event of zero length.
            event.durationMSecs = std::max<qint64>(0, utcMSecs(end, endZone) - utcMSecs(event.start, event.zone));
        }
    } else if (durationProperty) {
        // Integer division: 90000 seconds make 1 day, and anything under a day also counts as 1.
        const qint64 seconds = icaldurationtype_as_int(icalproperty_get_duration(durationProperty));
        if (event.allDay)
            event.durationDays = std::max<qint64>(1, seconds / 86400);
        else
            event.durationMSecs = std::max<qint64>(0, seconds * 1000);
    }

    // An override returns here: its own RRULE, RDATE and EXDATE are ignored, and its key names the
    // occurrence it replaces.
    if (icalproperty *recurrenceId = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY)) {
        icaltimetype original = icalproperty_get_recurrenceid(recurrenceId);
        const Zone originalZone = zoneOf(recurrenceId, original, zones);
        original.zone = nullptr;
        event.recurrenceKey = instanceKey(original, originalZone);
        return event;
    }

    if (icalproperty *rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        // A rule with no frequency is dropped, which leaves the event single unless it has RDATEs.
        if (recurrence.freq != ICAL_NO_RECURRENCE) {
            // The iterator compares UNTIL with wall-clock occurrences: give it the event's wall clock.
            if (!icaltime_is_null_time(recurrence.until) && !recurrence.until.is_date
                && icaltime_is_utc(recurrence.until)) {
                icaltimetype until = recurrence.until;
                until.zone = nullptr;
                Zone utc;
                utc.kind = Zone::Utc;
                // A UTC UNTIL becomes the wall clock at that moment in the event's zone.
                recurrence.until = wallClock(utcMSecs(until, utc), event.zone, false);
            }
            // Cleared in every case so that the iterator compares plain wall clocks.
            recurrence.until.zone = nullptr;
            event.rule = std::make_shared<const icalrecurrencetype>(recurrence);
        }
    }
    for (icalproperty *rdate = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY); rdate;
         rdate = icalcomponent_get_next_property(component, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
        Moment moment;
        // An RDATE is a time or a period, and a period counts from its start; a value that is
        // neither is skipped.
        if (!icaltime_is_null_time(value.time)) {
            moment.time = value.time;
        } else if (!icalperiodtype_is_null_period(value.period)) {
            moment.time = value.period.start;
        } else {
            continue;
        }
        moment.zone = zoneOf(rdate, moment.time, zones);
        // A period's end is kept as an absolute moment, to be used instead of the event's
        // duration.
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
    // The root is either one VCALENDAR or an XROOT whose VCALENDAR children are each read.
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root);
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent *child = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); child;
             child = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(child);
    }
    for (icalcomponent *calendar : calendars) {
        // A fresh lookup for each calendar: a TZID resolves within the calendar that names it.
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
    // Trailing line endings are ignored, and the comparison ignores case.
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
            // A second top-level BEGIN means more than one calendar: no pieces.
            if (depth == 0 && ++calendars > 1)
                return {};
            // Only VEVENT and VTIMEZONE directly inside the calendar are cut out; nested
            // components such as alarms stay within their span.
            if (depth == 1 && !open && (isLine(line, "BEGIN:VEVENT") || isLine(line, "BEGIN:VTIMEZONE"))) {
                open = Span { at, 0 };
                openIsEvent = isLine(line, "BEGIN:VEVENT");
            }
            ++depth;
        } else if (ends) {
            // An END without its BEGIN: no pieces.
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
    // Fewer than 800 events, an unfinished component or unbalanced nesting: parsed whole.
    if (depth != 0 || open || qsizetype(events.size()) < 2 * eventsPerPiece)
        return {};

    std::vector<QByteArray> pieces;
    QByteArray frame;
    frame.reserve(text.size());
    qsizetype copied = 0;
    for (const Span &event : events) {
        // The frame is the text with each event span cut out, so it keeps the calendar's
        // properties and its other components.
        frame += QByteArrayView(text).sliced(copied, event.start - copied);
        copied = event.end;
    }
    frame += QByteArrayView(text).sliced(copied);
    pieces.push_back(std::move(frame));
    // With 10000 events and 6 threads: 10000 / 400 = 25, clamped to 6, so each piece gets 1667
    // events and the last gets 1665. With 900 events the clamp gives 2 pieces of 450.
    pieceCount = int(std::clamp<qsizetype>(qsizetype(events.size()) / eventsPerPiece, 1, pieceCount));
    const qsizetype perPiece = (qsizetype(events.size()) + pieceCount - 1) / pieceCount;
    for (qsizetype first = 0; first < qsizetype(events.size()); first += perPiece) {
        const qsizetype last = std::min(first + perPiece, qsizetype(events.size())) - 1;
        // Each piece is a whole calendar with every time zone, so its TZIDs resolve as they do in
        // the file.
        QByteArray piece = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zones;
        for (qsizetype i = first; i <= last; ++i)
            piece += QByteArrayView(text).sliced(events[i].start, events[i].end - events[i].start);
        piece += "END:VCALENDAR\r\n";
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void addOccurrence(QList<CalendarEvent> &events, const Event &event, const icaltimetype &start, const Zone &zone,
    std::optional<qint64> periodEnd, qint64 windowStart, qint64 windowEnd)
{
    const qint64 startMSecs = utcMSecs(start, zone);
    qint64 endMSecs;
    // An all-day occurrence ends at local midnight after durationDays days; a timed one ends at
    // its period's end, or at its start plus the duration.
    if (event.allDay)
        endMSecs = QDate(start.year, start.month, start.day)
                       .addDays(event.durationDays)
                       .startOfDay(Qt::LocalTime)
                       .toMSecsSinceEpoch();
    else
        endMSecs = periodEnd.value_or(startMSecs + event.durationMSecs);
    if (!CalendarFile::overlaps(startMSecs, endMSecs, windowStart, windowEnd))
        return;
    events.append(CalendarEvent { event.title, QDateTime::fromMSecsSinceEpoch(startMSecs, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(endMSecs, Qt::UTC), event.allDay });
}

// Whether a wall-clock day could hold a part of the window, with a margin for zone offsets.
bool nearWindow(const icaltimetype &start, qint64 lengthDays, qint64 firstDay, qint64 lastDay)
{
    // One day of margin on each side, for zone offsets. With firstDay 95 and lastDay 100, a
    // one-day event on day 101 passes: 101 <= 101 and 102 >= 94.
    const qint64 day = QDate(start.year, start.month, start.day).toJulianDay();
    return day <= lastDay + 1 && day + lengthDays >= firstDay - 1;
}

void expand(const Event &event, const QSet<qint64> &overridden, qint64 windowStart, qint64 windowEnd,
    qint64 firstDay, qint64 lastDay, QList<CalendarEvent> &found)
{
    // A timed event spans its whole days plus one: 90 minutes gives 1 day, and 25 hours gives 2.
    const qint64 lengthDays = event.allDay ? event.durationDays : event.durationMSecs / msecsPerDay + 1;
    // EXDATEs and overridden occurrences are dropped before the window test.
    const auto take = [&](const icaltimetype &time, const Zone &zone, std::optional<qint64> periodEnd) {
        const qint64 key = instanceKey(time, zone);
        if (event.exdates.contains(key) || overridden.contains(key))
            return;
        addOccurrence(found, event, time, zone, periodEnd, windowStart, windowEnd);
    };
    // DTSTART is always an occurrence.
    QSet<qint64> seen;
    if (nearWindow(event.start, lengthDays, firstDay, lastDay)) {
        // DTSTART is marked as seen even when an EXDATE drops it, so that neither an RDATE nor the
        // rule adds it back.
        seen.insert(instanceKey(event.start, event.zone));
        take(event.start, event.zone, std::nullopt);
    }
    // An RDATE on the same moment as DTSTART or an earlier RDATE is skipped.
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
        // The jump starts early enough to catch occurrences that began before the window and still
        // reach into it; it only ever moves forward from DTSTART.
        const QDate from = QDate::fromJulianDay(firstDay - lengthDays - 2);
        icaltimetype near = icaltime_null_time();
        near.year = from.year();
        near.month = from.month();
        near.day = from.day();
        near.is_date = event.start.is_date;
        if (icaltime_compare(near, event.start) > 0)
            icalrecur_iterator_set_start(iterator, near);
    }
    // The step cap bounds the work a dense rule can cost.
    for (int step = 0; step < CalendarFile::maximumRecurrenceSteps; ++step) {
        icaltimetype time = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(time))
            break;
        time.zone = nullptr;
        const qint64 day = QDate(time.year, time.month, time.day).toJulianDay();
        // The iterator yields ascending times, so the first one past the window ends the loop.
        if (day > lastDay + 1)
            break;
        if (!nearWindow(time, lengthDays, firstDay, lastDay))
            continue;
        // Rule occurrences are keyed in the event's zone, as DTSTART is.
        const qint64 key = instanceKey(time, event.zone);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        take(time, event.zone, std::nullopt);
    }
    icalrecur_iterator_free(iterator);
}

}

struct CalendarFile::Content
{
    // The parsed pieces of the file; the events point into their time zones.
    std::vector<std::unique_ptr<icalcomponent, ComponentDeleter>> roots;
    std::vector<Event> events;
};

// Size, nanosecond mtime, inode and device together identify one version of the file; anything
// that is not a regular file has no signature.
std::optional<CalendarFile::Signature> CalendarFile::Signature::of(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Signature { qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
        quint64(status.st_ino), quint64(status.st_dev) };
}

CalendarFile::CalendarFile(const Signature &signature)
    : m_signature(signature)
    , m_content(std::make_unique<Content>())
{
}

CalendarFile::CalendarFile(CalendarFile &&) noexcept = default;
CalendarFile &CalendarFile::operator=(CalendarFile &&) noexcept = default;
CalendarFile::~CalendarFile() = default;

std::optional<CalendarFile> CalendarFile::read(const QString &path, const Signature &signature)
{
    // Checked on the signature before opening, and again on the text read: reading one byte past
    // the limit shows that the file grew.
    if (signature.size > maximumFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(maximumFileSize + 1);
    // libical parses a C string, so a NUL would cut the text short.
    if (text.size() > maximumFileSize || text.contains('\0'))
        return std::nullopt;
    const qsizetype begin = text.indexOf("BEGIN:VCALENDAR");
    // Only whitespace may come before the calendar.
    if (begin < 0 || !text.left(begin).trimmed().isEmpty())
        return std::nullopt;
    CalendarFile cached(signature);
    Content &content = *cached.m_content;
    // Two cores are left to the rest of the program (the main thread above all).
    std::vector<QByteArray> pieces = piecesOf(text, std::max(1, QThread::idealThreadCount() - 2));
    if (pieces.empty()) {
        icalcomponent *root = icalparser_parse_string(text.constData());
        if (!root)
            return std::nullopt;
        content.roots.emplace_back(root);
        collectEvents(root, content.events);
        return cached;
    }
    // The pieces are parsed side by side; their events join in file order.
    content.roots.resize(pieces.size());
    std::vector<std::vector<Event>> events(pieces.size());
    Parallel::forEachIndex(qsizetype(pieces.size()), [&](qsizetype index) {
        content.roots[size_t(index)].reset(icalparser_parse_string(pieces[size_t(index)].constData()));
        if (icalcomponent *root = content.roots[size_t(index)].get())
            collectEvents(root, events[size_t(index)]);
    });
    // The frame failing to parse fails the read; an event piece failing loses only its own events.
    if (!content.roots.front())
        return std::nullopt;
    size_t count = 0;
    for (const std::vector<Event> &piece : events)
        count += piece.size();
    content.events.reserve(count);
    // Moved in piece order, so events keep their order in the file.
    for (std::vector<Event> &piece : events)
        content.events.insert(
            content.events.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
    return cached;
}

// A zero-length or reversed span counts as a point: start = end = 10 overlaps [10, 20) but not [0,
// 10).
bool CalendarFile::overlaps(qint64 start, qint64 end, qint64 windowStart, qint64 windowEnd)
{
    if (end <= start)
        return start >= windowStart && start < windowEnd;
    return start < windowEnd && end > windowStart;
}

void CalendarFile::appendOccurrences(qint64 windowStart, qint64 windowEnd, QList<CalendarEvent> &found) const
{
    // The window's ends as local days, for nearWindow's cheap test before exact times are
    // computed.
    const qint64 firstDay = QDateTime::fromMSecsSinceEpoch(windowStart, Qt::LocalTime).date().toJulianDay();
    const qint64 lastDay = QDateTime::fromMSecsSinceEpoch(windowEnd, Qt::LocalTime).date().toJulianDay();
    const std::vector<Event> &list = m_content->events;
    // Occurrences replaced by an override, per event.
    QHash<QString, QSet<qint64>> overridden;
    // Overrides are gathered first, so their place in the file does not matter.
    for (const Event &event : list) {
        if (event.recurrenceKey)
            overridden[event.uid].insert(*event.recurrenceKey);
    }
    for (const Event &event : list) {
        // A cancelled override adds nothing, yet its key, gathered above, still hides the
        // occurrence it replaced.
        if (event.cancelled)
            continue;
        // An override or a single event yields only its own start.
        if (event.recurrenceKey || (!event.rule && event.rdates.empty())) {
            const qint64 days = event.allDay ? event.durationDays : event.durationMSecs / msecsPerDay + 1;
            if (nearWindow(event.start, days, firstDay, lastDay))
                addOccurrence(found, event, event.start, event.zone, std::nullopt, windowStart, windowEnd);
            continue;
        }
        // value() answers an empty set for a UID without overrides.
        expand(event, overridden.value(event.uid), windowStart, windowEnd, firstDay, lastDay, found);
    }
}
