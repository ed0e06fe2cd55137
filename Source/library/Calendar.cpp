// SPDX-License-Identifier: MIT
#include "library/Calendar.h"

#include "library/DateFormatter.h"
#include "library/IcuSupport.h"

#include <QDebug>

namespace {

using Field = std::pair<Calendar::Unit, UCalendarDateFields>;
// The fields that map one to one; Month and Quarter are converted on their own.
constexpr Field directFields[] = {
    { Calendar::Era, UCAL_ERA },
    { Calendar::Year, UCAL_YEAR },
    { Calendar::Day, UCAL_DATE },
    { Calendar::Hour, UCAL_HOUR_OF_DAY },
    { Calendar::Minute, UCAL_MINUTE },
    { Calendar::Second, UCAL_SECOND },
    { Calendar::Week, UCAL_WEEK_OF_YEAR },
    { Calendar::Weekday, UCAL_DAY_OF_WEEK },
    { Calendar::WeekdayOrdinal, UCAL_DAY_OF_WEEK_IN_MONTH },
    { Calendar::WeekOfMonth, UCAL_WEEK_OF_MONTH },
    { Calendar::WeekOfYear, UCAL_WEEK_OF_YEAR },
    { Calendar::YearForWeekOfYear, UCAL_YEAR_WOY },
};

// Returns a reference, so callers can both read and write the field for a unit; a value outside
// the listed units counts as unreachable.
qint64 &member(DateComponents &c, Calendar::Unit unit)
{
    switch (unit) {
    case Calendar::Era:
        return c.era;
    case Calendar::Year:
        return c.year;
    case Calendar::Month:
        return c.month;
    case Calendar::Day:
        return c.day;
    case Calendar::Hour:
        return c.hour;
    case Calendar::Minute:
        return c.minute;
    case Calendar::Second:
        return c.second;
    case Calendar::Week:
        return c.week;
    case Calendar::Weekday:
        return c.weekday;
    case Calendar::WeekdayOrdinal:
        return c.weekdayOrdinal;
    case Calendar::Quarter:
        return c.quarter;
    case Calendar::WeekOfMonth:
        return c.weekOfMonth;
    case Calendar::WeekOfYear:
        return c.weekOfYear;
    case Calendar::YearForWeekOfYear:
        return c.yearForWeekOfYear;
    }
    Q_UNREACHABLE();
}

// The fields of the ICU calendar's current time.
DateComponents componentsOf(icu::Calendar &calendar, Calendar::Units units)
{
    // Only the requested units are read, except that the month is always read because the quarter
    // depends on it.
    DateComponents c;
    UErrorCode status = U_ZERO_ERROR;
    for (const auto &[unit, field] : directFields) {
        if (units & unit)
            member(c, unit) = calendar.get(field, status);
    }
    // ICU months count from 0, so one is added; month 5 then gives quarter (5 - 1) / 3 + 1 = 2.
    const qint64 month = calendar.get(UCAL_MONTH, status) + 1;
    if (units & Calendar::Month)
        c.month = month;
    if (units & Calendar::Quarter)
        c.quarter = (month - 1) / 3 + 1;
    // A failure on any field gives default components instead of partly filled ones.
    return U_SUCCESS(status) ? c : DateComponents();
}

QDateTime dateOf(icu::Calendar &calendar, const QTimeZone &zone)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    if (U_FAILURE(status))
        return QDateTime();
    // An invalid zone falls back to the system zone.
    return QDateTime::fromMSecsSinceEpoch(qint64(time), zone.isValid() ? zone : QTimeZone::systemTimeZone());
}

// ICU's set and add take 32-bit ints; larger values are refused rather than cut down.
bool fitsField(qint64 value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}

// Starts in the system time zone, with week rules taken from the default locale.
Calendar::Calendar(QString identifier)
    : m_identifier(std::move(identifier))
    , m_timeZone(QTimeZone::systemTimeZone())
{
    takeWeekRulesFromLocale();
}

Calendar Calendar::nonLeakyCurrentCalendar()
{
    return Calendar(Gregorian);
}

Calendar Calendar::fastCurrentCalendar()
{
    // Logs the deprecation and then returns the same Gregorian calendar as
    // nonLeakyCurrentCalendar.
    qDebug().noquote() << "-[NSCalendar fastCurrentCalendar] is deprecated and shouldn't be used anymore.";
    return nonLeakyCurrentCalendar();
}

std::optional<Calendar> Calendar::calendarWithCalendarIdentifier(const QString &identifier)
{
    Calendar calendar(identifier);
    const auto icu = IcuSupport::calendar(calendar);
    // ICU falls back to the locale's calendar for a type it does not know.
    if (!icu || QString::fromLatin1(icu->getType()) != identifier)
        return std::nullopt;
    return calendar;
}

// Uses a temporary ICU calendar for the locale and identifier; if creating it fails, the earlier
// week rules stay.
void Calendar::takeWeekRulesFromLocale()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> icu(
        icu::Calendar::createInstance(IcuSupport::locale(m_locale, m_identifier), status));
    if (U_SUCCESS(status)) {
        m_firstWeekday = icu->getFirstDayOfWeek(status);
        m_minimumDaysInFirstWeek = icu->getMinimalDaysInFirstWeek();
    }
}

void Calendar::setLocale(const QLocale &locale)
{
    m_locale = locale;
    // Week rules set explicitly survive a later locale change; only rules that were never set
    // follow the locale.
    if (!m_weekRulesSet)
        takeWeekRulesFromLocale();
}

void Calendar::setFirstWeekday(int weekday)
{
    // ICU numbers weekdays 1 to 7 from Sunday; out-of-range values are clamped, so 0 gives 1 and 9
    // gives 7.
    m_firstWeekday = std::clamp(weekday, 1, 7);
    m_weekRulesSet = true;
}

void Calendar::setMinimumDaysInFirstWeek(int days)
{
    m_minimumDaysInFirstWeek = std::clamp(days, 1, 7);
    m_weekRulesSet = true;
}

DateComponents Calendar::components(Units units, const QDateTime &date) const
{
    const auto icu = IcuSupport::calendar(*this);
    if (!date.isValid() || !icu)
        return DateComponents();
    UErrorCode status = U_ZERO_ERROR;
    icu->setTime(IcuSupport::udate(date), status);
    return U_SUCCESS(status) ? componentsOf(*icu, units) : DateComponents();
}

std::optional<QDateTime> Calendar::dateFromComponents(const DateComponents &c) const
{
    const auto icu = IcuSupport::calendar(*this);
    if (!icu)
        return std::nullopt;
    icu->clear();
    // ISO texts give the week of the year as "week", and its year as the year. ICU reads a week against the
    // calendar year in its own way (week 1 of 2015 would end up in December), so the year is taken as the
    // week-based year unless that is given.
    DateComponents fields = c;
    // The date fields are filled from the copy, while the month below is read from c; the two hold
    // the same month.
    if (fields.weekOfYear == DateComponents::Undefined)
        fields.weekOfYear = fields.week;
    if (fields.weekOfYear != DateComponents::Undefined && fields.yearForWeekOfYear == DateComponents::Undefined) {
        fields.yearForWeekOfYear = fields.year;
        fields.year = DateComponents::Undefined;
    }
    for (const auto &[unit, field] : directFields) {
        // Week was folded into weekOfYear above, and both use the same ICU field, so it is skipped
        // to avoid setting that field twice.
        if (unit == Week)
            continue;
        const qint64 value = member(fields, unit);
        if (value == DateComponents::Undefined)
            continue;
        if (!fitsField(value))
            return std::nullopt;
        icu->set(field, int32_t(value));
    }
    // Set on its own because ICU months count from 0: month 1 becomes 0.
    if (c.month != DateComponents::Undefined) {
        if (!fitsField(c.month - 1))
            return std::nullopt;
        icu->set(UCAL_MONTH, int32_t(c.month - 1));
    }
    const QDateTime date = dateOf(*icu, m_timeZone);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QDateTime> Calendar::dateByAddingUnitValueToDate(Unit unit, qint64 value, const QDateTime &date) const
{
    // Weekday moves by days, so adding 3 weekdays adds 3 calendar days. The only other units that
    // map are those in directFields ordered at or before Second; every other unit gives none.
    const auto field = [unit]() -> std::optional<UCalendarDateFields> {
        if (unit == Month)
            return UCAL_MONTH;
        if (unit == Week)
            return UCAL_WEEK_OF_YEAR;
        if (unit == Weekday)
            return UCAL_DATE;
        for (const auto &[u, f] : directFields) {
            if (u == unit && u <= Second)
                return f;
        }
        return std::nullopt;
    }();
    const auto icu = IcuSupport::calendar(*this);
    if (!date.isValid() || !field || !icu || !fitsField(value))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu->setTime(IcuSupport::udate(date), status);
    icu->add(*field, int32_t(value), status);
    const UDate moved = icu->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Starts from the given date so its zone settings stay, and only the instant changes.
    QDateTime result = date;
    result.setMSecsSinceEpoch(qint64(moved));
    return result;
}

QList<DateComponents> Calendar::dateComponentsLayoutOfMonthForDate(const QDateTime &date) const
{
    // Uses era, year, month and day, with all six weeks.
    return dateComponentsLayoutOfMonthForDateComponentsAlwaysIncludeSixthWeek(date, Era | Year | Month | Day, true);
}

QList<DateComponents> Calendar::dateComponentsLayoutOfMonthForDateComponentsAlwaysIncludeSixthWeek(
    const QDateTime &date, Units units, bool alwaysIncludeSixthWeek) const
{
    const auto icu = IcuSupport::calendar(*this);
    if (!date.isValid() || !icu)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu->setTime(IcuSupport::udate(date), status);
    // Moves to day 1 at midnight, so every cell holds the start of its day.
    icu->set(UCAL_DATE, 1);
    icu->set(UCAL_HOUR_OF_DAY, 0);
    icu->set(UCAL_MINUTE, 0);
    icu->set(UCAL_SECOND, 0);
    icu->set(UCAL_MILLISECOND, 0);
    // The number of days before day 1 in its week. Example: a month starting on Wednesday (4) with
    // Monday (2) first gives (4 - 2 + 7) % 7 = 2, and with 31 days (2 + 31 + 6) / 7 = 5 weeks, so
    // 35 cells unless the sixth week is forced.
    const int lead = (icu->get(UCAL_DAY_OF_WEEK, status) - m_firstWeekday + 7) % 7;
    const int weeks = (lead + icu->getActualMaximum(UCAL_DATE, status) + 6) / 7;
    const int cells = alwaysIncludeSixthWeek || weeks >= 6 ? 42 : 35;
    // The first cell is the first weekday of the week that holds day 1, never a later day.
    icu->add(UCAL_DATE, -lead, status);
    QList<DateComponents> layout;
    layout.reserve(cells);
    for (int i = 0; i < cells; ++i) {
        layout.append(componentsOf(*icu, units));
        icu->add(UCAL_DATE, 1, status);
    }
    // Any ICU error along the way gives an empty list.
    return U_SUCCESS(status) ? layout : QList<DateComponents>();
}

QList<int> Calendar::layoutOfMonthForDate(const QDateTime &date) const
{
    const auto icu = IcuSupport::calendar(*this);
    if (!date.isValid() || !icu)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu->setTime(IcuSupport::udate(date), status);
    icu->set(UCAL_DATE, 1);
    const int lead = (icu->get(UCAL_DAY_OF_WEEK, status) - m_firstWeekday + 7) % 7;
    const int days = icu->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status))
        return {};
    // Six weeks of seven slots; slots outside the month hold -1.
    QList<int> layout(42, -1);
    // The bound on the slot index keeps writes inside the 42 slots.
    for (int day = 1; day <= days && lead + day - 1 < 42; ++day)
        layout[lead + day - 1] = day;
    return layout;
}

DateFormatter Calendar::miniCalendarDateFormatter() const
{
    return DateFormatter::dateFormatterWithCalendarDateStyleTimeStyleWithoutFields(
        *this, DateFormatter::Style::Full, DateFormatter::Style::None, QStringLiteral("dDEFQwW"));
}

namespace {

// Seven names of consecutive days from a day of the given weekday, written by pattern.
QStringList weekdayNamesWithPattern(const Calendar &calendar, int weekday, const QString &pattern)
{
    // The year is used as the week-based year by dateFromComponents, and week 2 keeps the start
    // well inside that year.
    DateComponents start;
    start.year = 1234;
    start.weekOfYear = 2;
    start.weekday = weekday;
    start.hour = 12; // midday keeps every day clear of zone changes
    const std::optional<QDateTime> first = calendar.dateFromComponents(start);
    if (!first)
        return {};
    DateFormatter formatter;
    formatter.setCalendar(calendar);
    formatter.setTimeZone(calendar.timeZone());
    formatter.setDateFormat(pattern);
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        // A day that cannot be computed is skipped, so the list can hold fewer than seven names.
        if (const auto day = calendar.dateByAddingUnitValueToDate(Calendar::Day, i, *first))
            names << formatter.stringFromDate(*day);
    }
    return names;
}

}

QStringList Calendar::shortWeekdayNames() const
{
    // "EE" gives the short names and "EEEE" the full names; both start from the given first
    // weekday.
    return weekdayNamesWithPattern(*this, m_firstWeekday, QStringLiteral("EE"));
}

QStringList Calendar::weekdayNames() const
{
    return weekdayNamesStartingWithWeekday(m_firstWeekday);
}

QStringList Calendar::weekdayNamesStartingWithWeekday(int weekday) const
{
    return weekdayNamesWithPattern(*this, weekday, QStringLiteral("EEEE"));
}

QStringList Calendar::monthNames() const
{
    DateComponents start;
    start.year = 1;
    start.month = 1;
    start.day = 1;
    start.hour = 12;
    const std::optional<QDateTime> first = dateFromComponents(start);
    const auto icu = IcuSupport::calendar(*this);
    if (!first || !icu)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu->setTime(IcuSupport::udate(*first), status);
    // The number of months is taken from ICU for that year instead of being fixed at twelve.
    const int months = icu->getActualMaximum(UCAL_MONTH, status) + 1;
    DateFormatter formatter;
    formatter.setCalendar(*this);
    formatter.setTimeZone(m_timeZone);
    formatter.setDateFormat(QStringLiteral("MMMM"));
    QStringList names;
    for (int i = 0; i < months; ++i) {
        const auto month = dateByAddingUnitValueToDate(Month, i, *first);
        const QString name = month ? formatter.stringFromDate(*month) : QString();
        // An empty name is logged and left out, so the list can be shorter than the number of
        // months.
        if (name.isEmpty())
            qWarning().noquote() << QStringLiteral("Strange... Month name for date %1 is nil.")
                                        .arg(month ? month->toString(Qt::ISODate) : QString());
        else
            names << name;
    }
    return names;
}

int Calendar::lastWeekday() const
{
    // The day before the first weekday, wrapping around: 1 gives 7, and 3 gives 2.
    return m_firstWeekday == 1 ? 7 : m_firstWeekday - 1;
}
