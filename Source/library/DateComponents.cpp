// SPDX-License-Identifier: MIT
#include "library/DateComponents.h"

#include "library/Scanner.h"
#include "library/StringExtensions.h"

#include <QDebug>

using StringExtensions::leadingInteger;
using StringExtensions::stringBeginsWithString;

qint64 DateComponents::ISO8601Weekday() const
{
    if (weekday == Undefined)
        return Undefined;
    return weekday <= 1 ? 7 : weekday - 1;
}

void DateComponents::setISO8601Weekday(qint64 isoWeekday)
{
    if (isoWeekday == Undefined) {
        weekday = Undefined;
    } else if (isoWeekday >= 7) {
        weekday = 1;
        if (week != Undefined)
            ++week;
    } else {
        weekday = isoWeekday + 1;
    }
}

namespace {

void warnMalformed(const char *what, const QString &part)
{
    qWarning().noquote() << QStringLiteral("Warning: Malformed %1 string %2.").arg(QLatin1String(what), part);
}

// The sign is stripped first and applied to the year. Eight characters are read as YYYYMMDD or
// YYYYWwwD, seven as YYYYDDD or YYYYWww.
bool parseBasicDate(QString part, DateComponents &c)
{
    bool negative = false;
    if (stringBeginsWithString(part, QStringLiteral("-")) || stringBeginsWithString(part, QStringLiteral("+"))) {
        negative = part.startsWith(u'-');
        part.remove(0, 1);
    }
    const QStringView text(part);
    if (text.size() != 8 && text.size() != 7)
        return false;
    c.year = leadingInteger(text.first(4)) * (negative ? -1 : 1);
    const bool weekDate = text[4] == u'W';
    if (text.size() == 8) {
        if (weekDate) {
            c.week = leadingInteger(text.sliced(5, 2));
            // Example "2015W537": week is 53 before the weekday is set, so ISO weekday 7 turns
            // into weekday 1 of week 54.
            c.setISO8601Weekday(leadingInteger(text.sliced(7, 1)));
        } else {
            c.month = leadingInteger(text.sliced(4, 2));
            c.day = leadingInteger(text.sliced(6, 2));
        }
    } else if (weekDate) {
        c.week = leadingInteger(text.sliced(5, 2));
        c.weekday = 2; // a week alone means its Monday
    } else {
        c.day = leadingInteger(text.sliced(4, 3)); // day of the year
    }
    return true;
}

// Fields are split at "-". Examples: "2015-12-31" gives month and day, "2015-365" a day of the
// year, "2015-W53-7" week 54 weekday 1. A bare "2015" sets only the year.
bool parseExtendedDate(const QString &part, DateComponents &c)
{
    Scanner scanner(part);
    const bool negative = scanner.scanString(u"-");
    if (!negative)
        scanner.scanString(u"+");
    QString field;
    scanner.scanUpToString(u"-", &field);
    c.year = leadingInteger(field) * (negative ? -1 : 1);
    if (scanner.isAtEnd())
        return true;

    scanner.scanString(u"-");
    field.clear();
    if (!scanner.scanUpToString(u"-", &field))
        return false; // a "-" with nothing after it
    if (stringBeginsWithString(field, QStringLiteral("W")))
        c.week = leadingInteger(QStringView(field).sliced(1));
    else if (field.size() == 3)
        c.day = leadingInteger(field); // day of the year
    else
        c.month = leadingInteger(field);
    if (scanner.isAtEnd())
        return true;

    scanner.scanString(u"-");
    const QString rest = scanner.scanRemainderOfString();
    if (rest.isEmpty())
        return false;
    // The third field is an ISO weekday when the second was a week, else the day of the month.
    if (c.week != DateComponents::Undefined)
        c.setISO8601Weekday(leadingInteger(rest));
    else
        c.day = leadingInteger(rest);
    return true;
}

bool parseTime(const QString &part, DateComponents &c)
{
    // Minute and second default to zero, so "T10" means 10:00:00.
    c.minute = 0;
    c.second = 0;
    // With colons any number of fields is taken. Without them only 2, 4 or 6 digits are accepted.
    if (part.contains(u':')) {
        const QStringList fields = part.split(u':');
        c.hour = leadingInteger(fields.value(0));
        if (fields.size() > 1)
            c.minute = leadingInteger(fields.at(1));
        if (fields.size() > 2)
            c.second = leadingInteger(fields.at(2)); // fractions of a second are dropped
        return true;
    }
    const QStringView text(part);
    if (text.size() != 2 && text.size() != 4 && text.size() != 6)
        return false;
    c.hour = leadingInteger(text.first(2));
    if (text.size() >= 4)
        c.minute = leadingInteger(text.sliced(2, 2));
    if (text.size() == 6)
        c.second = leadingInteger(text.sliced(4, 2));
    return true;
}

std::optional<QTimeZone> parseZone(const QString &part)
{
    if (part == QLatin1String("Z"))
        return QTimeZone::utc();
    const QStringView text(part);
    if (text.isEmpty() || (text[0] != u'+' && text[0] != u'-'))
        return std::nullopt;
    qint64 hours = 0;
    qint64 minutes = 0;
    if (text.size() == 6 && text[3] == u':') {
        hours = leadingInteger(text.sliced(1, 2));
        minutes = leadingInteger(text.sliced(4, 2));
    } else if (text.size() == 3) {
        hours = leadingInteger(text.sliced(1, 2));
    } else if (text.size() == 5) {
        hours = leadingInteger(text.sliced(1, 2));
        minutes = leadingInteger(text.sliced(3, 2));
    } else {
        return std::nullopt;
    }
    // Example "-05:30": -(5 * 3600 + 30 * 60) = -19800 seconds, which gives a fixed-offset zone.
    const qint64 offset = (hours * 3600 + minutes * 60) * (text[0] == u'+' ? 1 : -1);
    return QTimeZone(int(offset));
}

}

std::optional<DateComponents> DateComponents::withISO8601DateStringTimeZoneOfDate(
    const QString &text, QTimeZone *timeZoneOfDate)
{
    if (text.isEmpty())
        return std::nullopt;

    QString datePart = text;
    QString timePart;
    QString zonePart;
    bool hasTime = false;
    // Everything after "T" up to the first "Z", "+" or "-" is the time, and the rest is the zone.
    // Example: "2015-12-31T23:59:59+01:00" splits into "2015-12-31", "23:59:59" and "+01:00". The
    // search starts after "T", so dashes in the date part do not count. Text without "T" has no
    // zone part.
    if (const qsizetype t = text.indexOf(u'T'); t >= 0) {
        hasTime = true;
        datePart = text.first(t);
        qsizetype zoneStart = t + 1;
        while (zoneStart < text.size() && text[zoneStart] != u'Z' && text[zoneStart] != u'+' && text[zoneStart] != u'-')
            ++zoneStart;
        timePart = text.sliced(t + 1, zoneStart - t - 1);
        zonePart = text.sliced(zoneStart);
    }

    DateComponents c;
    // The basic form has no "-", or only a sign in front of the year.
    const qsizetype dash = datePart.indexOf(u'-');
    // Example: "-20151231" has a dash only at index 0 and is basic. "2015-12-31" is extended.
    const bool basic = dash < 0 || (dash == 0 && datePart.indexOf(u'-', 1) < 0);
    if (!(basic ? parseBasicDate(datePart, c) : parseExtendedDate(datePart, c))) {
        warnMalformed("date", datePart);
        return std::nullopt;
    }
    if (hasTime && !parseTime(timePart, c)) {
        warnMalformed("time", timePart);
        return std::nullopt;
    }

    // The zone part is only parsed when the caller asks for it. Otherwise it is not looked at, and
    // even a malformed zone lets the components through.
    if (timeZoneOfDate) {
        if (zonePart.isEmpty()) {
            *timeZoneOfDate = QTimeZone();
        } else if (const std::optional<QTimeZone> zone = parseZone(zonePart)) {
            *timeZoneOfDate = *zone;
        } else {
            warnMalformed("time zone", zonePart);
            return std::nullopt;
        }
    }
    return c;
}
