// SPDX-License-Identifier: MIT
#include "library/CalendarDate.h"

#include "library/DateExtensions.h"
#include "platform/Clock.h"

// The instant is converted, not reinterpreted: it stays the same moment and only its wall-clock
// fields change to those of the zone. An invalid zone falls back to the system zone.
CalendarDate::CalendarDate(const QDateTime &instant, const QTimeZone &zone)
    : m_date(instant.toTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone()))
{ }

std::optional<CalendarDate> CalendarDate::calendarDateFromDate(const std::optional<QDateTime> &date)
{
    // A default-constructed QTimeZone is invalid, so the constructor reads the date in the system
    // zone.
    return calendarDateFromDate(date, QTimeZone());
}

std::optional<CalendarDate> CalendarDate::calendarDateFromDate(
    const std::optional<QDateTime> &date, const QTimeZone &zone)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return CalendarDate(*date, zone);
}

std::optional<CalendarDate> CalendarDate::calendarDateFromDate(const std::optional<CalendarDate> &date)
{
    return date;
}

std::optional<CalendarDate> CalendarDate::withISO8601DateStringCalendarTimeZoneOfDate(
    const QString &text, const std::optional<Calendar> &calendar, QTimeZone *timeZoneOfDate)
{
    QTimeZone zone;
    // The zone is filled in by the parse. It stays invalid when the text carries no zone, and the
    // constructor then uses the system zone.
    const std::optional<QDateTime> date
        = DateExtensions::dateWithISO8601DateStringCalendarTimeZoneOfDate(text, calendar, &zone);
    if (timeZoneOfDate)
        *timeZoneOfDate = zone;
    if (!date)
        return std::nullopt;
    return CalendarDate(*date, zone);
}

int CalendarDate::secondOfDay() const
{
    const QTime time = m_date.time();
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

int CalendarDate::secondOfHour() const
{
    const QTime time = m_date.time();
    return time.minute() * 60 + time.second();
}

CalendarDate CalendarDate::dateToNextHour() const
{
    // Example: at 10:25:30.250 secondOfHour is 1530, so it adds (3600 - 1530) * 1000 - 250 =
    // 2069750 ms, which lands on 11:00:00.000.
    const qint64 msecs = (3600 - secondOfHour()) * qint64(1000) - m_date.time().msec();
    return CalendarDate(m_date.addMSecs(msecs), timeZone());
}

CalendarDate CalendarDate::dateToNextHourExceptAt23rdHour() const
{
    if (m_date.time().hour() != 23)
        return dateToNextHour();
    // This goes back rather than forward. At 23:40:15.500 it subtracts 2415500 ms, which gives
    // 23:00:00.000 on the same day.
    const qint64 msecs = secondOfHour() * qint64(1000) + m_date.time().msec();
    return CalendarDate(m_date.addMSecs(-msecs), timeZone());
}

CalendarDate CalendarDate::dateWithCurrentTime() const
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QTime now = Clock::shared().now().toTimeZone(zone).time();
    // The day is read in this date's own zone, but the result is built in the system zone.
    // Milliseconds of the present time are dropped.
    return CalendarDate(QDateTime(m_date.date(), QTime(now.hour(), now.minute(), now.second()), zone), zone);
}

CalendarDate CalendarDate::dateWithoutCurrentTime() const
{
    // Noon UTC shifted by any offset smaller than 12 hours still falls on the same calendar day.
    return CalendarDate(QDateTime(m_date.date(), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc());
}

QString CalendarDate::ISO8601DateStringWithCalendarIncludeTimeUseGMT(
    const std::optional<Calendar> &calendar, bool includeTime, bool useGMT) const
{
    Calendar inZone = calendar ? *calendar : *Calendar::calendarWithCalendarIdentifier(Calendar::Gregorian);
    // The calendar's own zone is replaced, so the text shows this date's wall clock and not the
    // calendar's.
    inZone.setTimeZone(timeZone());
    return DateExtensions::ISO8601DateStringWithCalendarIncludeTimeUseGMT(m_date, inZone, includeTime, useGMT);
}
