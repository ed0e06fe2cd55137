// SPDX-License-Identifier: MIT
#pragma once

#include "library/Calendar.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// An instant read in a time zone of its own: its fields (day, hour, ...) are the wall clock of that zone.
class CalendarDate
{
public:
    CalendarDate(const QDateTime &instant, const QTimeZone &zone);

    // The date read in the system time zone; none for no date.
    static std::optional<CalendarDate> calendarDateFromDate(const std::optional<QDateTime> &date);
    // The date read in zone (the system zone when zone is invalid); none for no date.
    static std::optional<CalendarDate> calendarDateFromDate(
        const std::optional<QDateTime> &date, const QTimeZone &zone);
    // A calendar date stays as it is, zone and all.
    static std::optional<CalendarDate> calendarDateFromDate(const std::optional<CalendarDate> &date);

    // The date of an ISO 8601 text (see DateExtensions::dateWithISO8601DateStringCalendarTimeZoneOfDate), in the
    // text's own zone when it has one, else in the system zone. timeZoneOfDate, when given, receives the text's
    // zone or an invalid zone. None when the text is malformed.
    static std::optional<CalendarDate> withISO8601DateStringCalendarTimeZoneOfDate(
        const QString &text, const std::optional<Calendar> &calendar, QTimeZone *timeZoneOfDate = nullptr);

    QDateTime date() const { return m_date; }
    QTimeZone timeZone() const { return m_date.timeZone(); }

    // Wall-clock seconds since the start of the day / of the hour.
    int secondOfDay() const;
    int secondOfHour() const;

    // The date plus what is left of its wall-clock hour (3600 s less the seconds and milliseconds past the
    // hour): the start of the next hour. Across a clock change that is the same span of real time later, so
    // after a change of a whole hour the wall clock shows a full hour, after one of half an hour a half hour.
    CalendarDate dateToNextHour() const;
    // In hour 23 the start of that hour, so the day does not change; else dateToNextHour().
    CalendarDate dateToNextHourExceptAt23rdHour() const;
    // This date's day with the present time of day, in the system time zone.
    CalendarDate dateWithCurrentTime() const;
    // This date's day at noon GMT.
    CalendarDate dateWithoutCurrentTime() const;

    // The ISO 8601 basic text of the date with the calendar (Gregorian when none) set to this date's zone.
    QString ISO8601DateStringWithCalendarIncludeTimeUseGMT(
        const std::optional<Calendar> &calendar, bool includeTime, bool useGMT) const;

    friend bool operator==(const CalendarDate &a, const CalendarDate &b)
    {
        return a.m_date == b.m_date && a.m_date.timeZone() == b.m_date.timeZone();
    }

private:
    QDateTime m_date;
};
