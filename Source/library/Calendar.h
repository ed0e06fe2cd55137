// SPDX-License-Identifier: MIT
#pragma once

#include "library/DateComponents.h"

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class DateFormatter;

// A calendar system with a locale, a time zone and week rules; a value type. Weekdays count Sunday 1 to
// Saturday 7. The first weekday and the minimum days of the first week follow the locale unless set.
class Calendar
{
public:
    enum Unit : unsigned
    {
        Era = 1u << 1,
        Year = 1u << 2,
        Month = 1u << 3,
        Day = 1u << 4,
        Hour = 1u << 5,
        Minute = 1u << 6,
        Second = 1u << 7,
        Week = 1u << 8,
        Weekday = 1u << 9,
        WeekdayOrdinal = 1u << 10,
        Quarter = 1u << 11,
        WeekOfMonth = 1u << 12,
        WeekOfYear = 1u << 13,
        YearForWeekOfYear = 1u << 14,
    };
    Q_DECLARE_FLAGS(Units, Unit)

    static inline const QString Gregorian = QStringLiteral("gregorian");

    // The user's current calendar: Gregorian, the current locale and the system time zone, made fresh.
    static Calendar nonLeakyCurrentCalendar();
    // Deprecated: logs so and answers nonLeakyCurrentCalendar().
    static Calendar fastCurrentCalendar();
    // A new calendar of that identifier ("gregorian", "buddhist", ...); none for an unknown one.
    static std::optional<Calendar> calendarWithCalendarIdentifier(const QString &identifier);

    QString calendarIdentifier() const { return m_identifier; }
    QLocale locale() const { return m_locale; }
    void setLocale(const QLocale &locale);
    QTimeZone timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &zone) { m_timeZone = zone; }
    int firstWeekday() const { return m_firstWeekday; }
    void setFirstWeekday(int weekday);
    int minimumDaysInFirstWeek() const { return m_minimumDaysInFirstWeek; }
    void setMinimumDaysInFirstWeek(int days);

    // The requested fields of date in this calendar; the others stay undefined. All undefined for no date.
    DateComponents components(Units units, const QDateTime &date) const;
    // The date of the defined components (the smaller ones taken as their start; out-of-range values roll
    // over); none when they form no date.
    std::optional<QDateTime> dateFromComponents(const DateComponents &components) const;
    // date moved by value units of one field (Era to Second, Week, Weekday), with wall-clock time kept across
    // zone changes; none for no date or another unit.
    std::optional<QDateTime> dateByAddingUnitValueToDate(Unit unit, qint64 value, const QDateTime &date) const;

    // Month grids: one cell per day, row by row from the first weekday of the week that holds day 1 of
    // date's month. The short form always has 42 cells of era, year, month and day. The long form has 35
    // cells unless the month spans six weeks or alwaysIncludeSixthWeek is set. Empty for no date.
    QList<DateComponents> dateComponentsLayoutOfMonthForDate(const QDateTime &date) const;
    QList<DateComponents> dateComponentsLayoutOfMonthForDateComponentsAlwaysIncludeSixthWeek(
        const QDateTime &date, Units units, bool alwaysIncludeSixthWeek) const;
    // 42 cells of the same grid: -1 for a cell outside the month, else the day number. Empty for no date.
    QList<int> layoutOfMonthForDate(const QDateTime &date) const;

    // The full date style with every field but month and year taken out: the month calendar's title.
    DateFormatter miniCalendarDateFormatter() const;
    // Seven weekday names from the first weekday on ("EE" and "EEEE" patterns).
    QStringList shortWeekdayNames() const;
    QStringList weekdayNames() const;
    QStringList weekdayNamesStartingWithWeekday(int weekday) const;
    // The full month names of this calendar's year 1.
    QStringList monthNames() const;
    // The weekday before the first weekday.
    int lastWeekday() const;

private:
    explicit Calendar(QString identifier);
    void takeWeekRulesFromLocale();

    QString m_identifier;
    QLocale m_locale;
    QTimeZone m_timeZone;
    int m_firstWeekday = 1;
    int m_minimumDaysInFirstWeek = 1;
    bool m_weekRulesSet = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Calendar::Units)
