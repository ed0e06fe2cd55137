// SPDX-License-Identifier: MIT
#include "library/IcuSupport.h"

#include "library/Calendar.h"

#include <QDateTime>

namespace IcuSupport {

icu::Locale locale(const QLocale &locale, const QString &calendarIdentifier)
{
    // QLocale::name() gives the "de_DE" form. A calendar name is added as ICU's keyword, as in
    // "de_DE@calendar=buddhist".
    QByteArray name = locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX") : locale.name().toLatin1();
    if (!calendarIdentifier.isEmpty())
        name += "@calendar=" + calendarIdentifier.toLatin1();
    return icu::Locale::createFromName(name.constData());
}

std::unique_ptr<icu::TimeZone> timeZone(const QTimeZone &zone)
{
    const QTimeZone qtZone = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QByteArray id = qtZone.id();
    std::unique_ptr<icu::TimeZone> icuZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    // ICU answers an unknown id with its unknown zone rather than failing, so comparing against
    // getUnknown() detects that case.
    if (*icuZone != icu::TimeZone::getUnknown())
        return icuZone;
    // Offset zones such as "UTC+01:00" have no ICU id.
    const int offset = qtZone.offsetFromUtc(QDateTime::currentDateTimeUtc());
    // The offset is taken at the current moment, in seconds, and scaled to ICU's milliseconds. The
    // zone keeps that fixed offset with no daylight changes.
    return std::make_unique<icu::SimpleTimeZone>(offset * 1000, icu::UnicodeString::fromUTF8(id.constData()));
}

std::unique_ptr<icu::Calendar> calendar(const Calendar &calendar, const QTimeZone &zone)
{
    UErrorCode status = U_ZERO_ERROR;
    // createInstance adopts the zone pointer, hence release(). An explicitly given valid zone wins
    // over the calendar's own.
    std::unique_ptr<icu::Calendar> result(
        icu::Calendar::createInstance(timeZone(zone.isValid() ? zone : calendar.timeZone()).release(),
            locale(calendar.locale(), calendar.calendarIdentifier()), status));
    if (U_FAILURE(status))
        return nullptr;
    result->setFirstDayOfWeek(UCalendarDaysOfWeek(calendar.firstWeekday()));
    result->setMinimalDaysInFirstWeek(uint8_t(calendar.minimumDaysInFirstWeek()));
    return result;
}

}
