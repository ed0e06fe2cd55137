// SPDX-License-Identifier: MIT
#include "library/DateExtensions.h"

#include "library/DateFormatter.h"

namespace DateExtensions {

QString descriptionWithDefaultTimeZone(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    const QDateTime local = date.toTimeZone(QTimeZone::systemTimeZone());
    const int offset = local.offsetFromUtc();
    // Example: an offset of -19800 s gives 330 minutes, printed as "-0530".
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1 %2%3%4")
        .arg(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString ISO8601DateStringWithCalendarIncludeTimeUseGMT(
    const QDateTime &date, const std::optional<Calendar> &calendar, bool includeTime, bool useGMT)
{
    if (!date.isValid())
        return QString();
    Calendar inZone = calendar ? *calendar : *Calendar::calendarWithCalendarIdentifier(Calendar::Gregorian);
    // With GMT the fields are read in UTC, which the trailing "Z" then marks. Otherwise they are
    // read in the calendar's zone.
    if (useGMT)
        inZone.setTimeZone(QTimeZone::utc());
    const DateComponents c = inZone.components(
        Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour | Calendar::Minute | Calendar::Second, date);
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // The year is padded to four digits, so year 800 comes out as "0800".
    QString text = QStringLiteral("%1%2%3").arg(c.year, 4, 10, QLatin1Char('0')).arg(two(c.month), two(c.day));
    if (includeTime) {
        text += u'T' + two(c.hour) + two(c.minute) + two(c.second);
        if (useGMT)
            text += u'Z';
    }
    return text;
}

std::optional<QDateTime> dateWithISO8601DateStringCalendarTimeZoneOfDate(
    const QString &text, const std::optional<Calendar> &calendar, QTimeZone *timeZoneOfDate)
{
    QTimeZone zone;
    const std::optional<DateComponents> components = DateComponents::withISO8601DateStringTimeZoneOfDate(text, &zone);
    if (timeZoneOfDate)
        *timeZoneOfDate = components ? zone : QTimeZone();
    if (!components)
        return std::nullopt;
    Calendar inZone = calendar ? *calendar : *Calendar::calendarWithCalendarIdentifier(Calendar::Gregorian);
    // A zone written in the text overrides the calendar's. Without one the components are read in
    // the calendar's zone.
    if (zone.isValid())
        inZone.setTimeZone(zone);
    return inZone.dateFromComponents(*components);
}

std::optional<QDateTime> dateFromCalendarDate(const std::optional<CalendarDate> &date)
{
    if (!date)
        return std::nullopt;
    return date->date();
}

std::optional<QDateTime> dateWithRFC1123DateStringCalendar(const QString &text, const std::optional<Calendar> &)
{
    DateFormatter formatter;
    formatter.setCalendar(Calendar::calendarWithCalendarIdentifier(Calendar::Gregorian));
    formatter.setDateFormat(QStringLiteral("EEE, dd MM yyyy HH:mm:ss zzz"));
    // The formatter keeps its default system zone and parses strictly. The whole text must match
    // the pattern, or the result is none.
    return formatter.dateFromString(text);
}

}
