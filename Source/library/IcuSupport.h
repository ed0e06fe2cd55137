// SPDX-License-Identifier: MIT
#pragma once

// Bridges between Qt's and ICU's types for the date code. Include from sources only: ICU stays private to
// the core library.

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

class Calendar;

namespace IcuSupport {

inline icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The ICU locale of a Qt locale, with the calendar keyword when one is named. Qt's "C" locale is ICU's
// POSIX English.
icu::Locale locale(const QLocale &locale, const QString &calendarIdentifier = QString());

// The ICU zone of a Qt zone: the same IANA zone, or a fixed offset for zones ICU does not know; the system
// zone for an invalid one.
std::unique_ptr<icu::TimeZone> timeZone(const QTimeZone &zone);

// A lenient ICU calendar with the calendar's system, locale and week rules, in zone (the calendar's own
// zone when invalid). Null only when ICU fails.
std::unique_ptr<icu::Calendar> calendar(const Calendar &calendar, const QTimeZone &zone = QTimeZone());

// Milliseconds since the epoch, as ICU counts dates.
inline UDate udate(const QDateTime &date)
{
    return UDate(date.toMSecsSinceEpoch());
}

}
