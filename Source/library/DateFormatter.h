// SPDX-License-Identifier: MIT
#pragma once

#include "library/Calendar.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

// Writes and reads dates by a CLDR pattern ("EEEE, MMMM d, y"), given directly or made from the locale's
// named date and time styles. Starts with the current locale, the system time zone, the locale's own
// calendar and no pattern. Changing the locale or calendar renews a pattern that came from styles.
class DateFormatter
{
public:
    enum class Style
    {
        None,
        Short,
        Medium,
        Long,
        Full
    };

    DateFormatter();
    DateFormatter(const DateFormatter &other);
    DateFormatter &operator=(const DateFormatter &other);
    DateFormatter(DateFormatter &&) noexcept;
    DateFormatter &operator=(DateFormatter &&) noexcept;
    ~DateFormatter();

    // A new formatter with the calendar when one is given and the two styles.
    static DateFormatter dateFormatterWithCalendarDateStyleTimeStyle(
        const std::optional<Calendar> &calendar, Style dateStyle, Style timeStyle);
    // The formatter above with the pattern letters in fields taken out of its pattern, with their separators
    // and any quoted text (see patternWithoutFields). Falls back to the styled pattern, with a warning, when
    // the result is not a usable pattern.
    static DateFormatter dateFormatterWithCalendarDateStyleTimeStyleWithoutFields(
        const Calendar &calendar, Style dateStyle, Style timeStyle, const QString &fields);
    // "yyyyMMdd", with time "yyyyMMdd'T'HHmmss", with time and GMT "yyyyMMdd'T'HHmmss'Z'" in GMT.
    static DateFormatter ISO8601BasicDateFormatterWithCalendarIncludeTimeUseGMT(
        const Calendar &calendar, bool includeTime, bool useGMT);

    // Takes quoted text out of pattern, then the first run of each letter of fields together with what
    // follows it up to the next other field, then trailing punctuation and white space:
    // "EEEE, MMMM d, y" without "dDEFQwW" is "MMMM y".
    static QString patternWithoutFields(const QString &pattern, const QString &fields);

    QString dateFormat() const { return m_format; }
    void setDateFormat(const QString &format);
    Style dateStyle() const { return m_dateStyle; }
    void setDateStyle(Style style);
    Style timeStyle() const { return m_timeStyle; }
    void setTimeStyle(Style style);
    QLocale locale() const { return m_locale; }
    void setLocale(const QLocale &locale);
    QTimeZone timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &zone);
    std::optional<Calendar> calendar() const { return m_calendar; }
    void setCalendar(const std::optional<Calendar> &calendar);

    // The date written by the pattern in the formatter's zone; empty for no date or an empty pattern.
    QString stringFromDate(const QDateTime &date) const;
    // The date that the whole text gives by the pattern (strictly); none when it does not match.
    std::optional<QDateTime> dateFromString(const QString &text) const;

private:
    struct Icu;
    void renewStyledFormat();
    Icu *icu() const;

    QString m_format;
    bool m_formatFromStyles = false;
    Style m_dateStyle = Style::None;
    Style m_timeStyle = Style::None;
    QLocale m_locale;
    QTimeZone m_timeZone;
    std::optional<Calendar> m_calendar;
    mutable std::unique_ptr<Icu> m_icu; // built on first use, dropped by every change
};
