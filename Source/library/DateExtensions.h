// SPDX-License-Identifier: MIT
#pragma once

#include "library/Calendar.h"
#include "library/CalendarDate.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Date texts of the common library.
namespace DateExtensions {

// "2015-12-31 23:59:59 +0100": the date in the system time zone, with its offset.
QString descriptionWithDefaultTimeZone(const QDateTime &date);

// The ISO 8601 basic text of date in the calendar's zone (Gregorian in the system zone when none is given):
// "20151231", with time "20151231T235959", with time and GMT "20151231T235959Z" in GMT. Empty for no date.
QString ISO8601DateStringWithCalendarIncludeTimeUseGMT(
    const QDateTime &date, const std::optional<Calendar> &calendar, bool includeTime, bool useGMT);

// The instant of an ISO 8601 text (see DateComponents::withISO8601DateStringTimeZoneOfDate), read in the
// text's own zone when it has one, else in the calendar's. None when the text is malformed. timeZoneOfDate, when
// given, receives the text's zone or an invalid zone.
std::optional<QDateTime> dateWithISO8601DateStringCalendarTimeZoneOfDate(
    const QString &text, const std::optional<Calendar> &calendar, QTimeZone *timeZoneOfDate = nullptr);

// The instant of a calendar date; none for none.
std::optional<QDateTime> dateFromCalendarDate(const std::optional<CalendarDate> &date);

// The date of a text of the pattern "EEE, dd MM yyyy HH:mm:ss zzz" (a two-digit month number) in a Gregorian
// calendar; the calendar argument is not consulted. None when the text does not match.
std::optional<QDateTime> dateWithRFC1123DateStringCalendar(
    const QString &text, const std::optional<Calendar> &calendar = std::nullopt);

}
