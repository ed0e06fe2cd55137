// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTimeZone>

#include <limits>
#include <optional>

// The fields of a date in some calendar; a field that is not set holds Undefined.
// Weekdays count Sunday 1 to Saturday 7; ISO weekdays count Monday 1 to Sunday 7.
struct DateComponents
{
    static constexpr qint64 Undefined = std::numeric_limits<qint64>::max();

    qint64 era = Undefined;
    qint64 year = Undefined;
    qint64 month = Undefined;
    qint64 day = Undefined; // day of the month, or of the year when no month is set
    qint64 hour = Undefined;
    qint64 minute = Undefined;
    qint64 second = Undefined;
    qint64 week = Undefined; // week of the year, as ISO 8601 texts give it
    qint64 weekday = Undefined;
    qint64 weekdayOrdinal = Undefined;
    qint64 quarter = Undefined;
    qint64 weekOfMonth = Undefined;
    qint64 weekOfYear = Undefined;
    qint64 yearForWeekOfYear = Undefined;

    friend bool operator==(const DateComponents &, const DateComponents &) = default;

    // Undefined when the weekday is; Sunday (1 or less) is 7, the other days weekday - 1.
    qint64 ISO8601Weekday() const;
    // Sets weekday from an ISO weekday. ISO Sunday (7 or more) is weekday 1 of the next week, so week grows by
    // one when it is set.
    void setISO8601Weekday(qint64 isoWeekday);

    // Components of an ISO 8601 date text: basic (YYYYMMDD, YYYYDDD, YYYYWwwD, YYYYWww) or extended with
    // "-", an optional sign on the year, an optional time after "T" and an optional zone ("Z", ±hh, ±hhmm,
    // ±hh:mm). None for an empty or malformed text, with a warning in the log. When timeZoneOfDate is given it
    // receives the text's zone, or an invalid zone when the text has none.
    static std::optional<DateComponents> withISO8601DateStringTimeZoneOfDate(
        const QString &text, QTimeZone *timeZoneOfDate = nullptr);
};
