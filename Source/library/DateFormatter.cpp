// SPDX-License-Identifier: MIT
#include "library/DateFormatter.h"

#include "library/IcuSupport.h"
#include "library/Scanner.h"
#include "library/StringExtensions.h"

#include <QDebug>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

// Holds the ICU formatter that icu() builds lazily. Every setter drops it, so the next use
// rebuilds it from the current settings.
struct DateFormatter::Icu
{
    std::unique_ptr<icu::SimpleDateFormat> format;
};

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::None:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    }
    // Reached only for a value outside the enumerators.
    return icu::DateFormat::kNone;
}

icu::Locale icuLocale(const QLocale &locale, const std::optional<Calendar> &calendar)
{
    // The calendar identifier goes into the ICU locale, so it can affect the pattern and names. An
    // empty string stands for no calendar.
    return IcuSupport::locale(locale, calendar ? calendar->calendarIdentifier() : QString());
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const QString &pattern, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(IcuSupport::toIcu(pattern), locale, status);
    // A null result means ICU rejected the pattern. The same call is used both to build formats
    // and to test a pattern.
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

// Cuts quoted literals out: the section with its quotes, one space before it and one space after it.
QString withoutQuotedText(QString pattern)
{
    // Example "d 'de' MMMM": the space before and after the literal goes with it, leaving "dMMMM".
    // Each pass removes at least one quote. A quote with no closing partner drops the rest of the
    // pattern.
    while (pattern.contains(u'\'')) {
        Scanner scanner(pattern);
        QString before;
        scanner.scanUpToString(u"'", &before);
        if (before.endsWith(u' '))
            StringExtensions::deleteLastCharacter(before);
        scanner.scanString(u"'");
        scanner.scanUpToString(u"'");
        QString after;
        if (scanner.scanString(u"'")) {
            after = scanner.scanRemainderOfString();
            if (after.trimmed().isEmpty())
                after.clear();
            else if (after.startsWith(u' '))
                after.remove(0, 1);
        }
        pattern = before + after;
    }
    return pattern;
}

}

DateFormatter::DateFormatter()
    : m_timeZone(QTimeZone::systemTimeZone())
{ }

// The ICU formatter is not copied. The copy builds its own on first use, so the two never share
// one.
DateFormatter::DateFormatter(const DateFormatter &other)
    : m_format(other.m_format)
    , m_formatFromStyles(other.m_formatFromStyles)
    , m_dateStyle(other.m_dateStyle)
    , m_timeStyle(other.m_timeStyle)
    , m_locale(other.m_locale)
    , m_timeZone(other.m_timeZone)
    , m_calendar(other.m_calendar)
{ }

DateFormatter &DateFormatter::operator=(const DateFormatter &other)
{
    if (this != &other) {
        // Copy then move, since m_icu is a unique_ptr and has no copy assignment.
        DateFormatter copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DateFormatter::DateFormatter(DateFormatter &&) noexcept = default;
DateFormatter &DateFormatter::operator=(DateFormatter &&) noexcept = default;
DateFormatter::~DateFormatter() = default;

DateFormatter DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
    const std::optional<Calendar> &calendar, Style dateStyle, Style timeStyle)
{
    DateFormatter formatter;
    formatter.m_calendar = calendar;
    formatter.m_dateStyle = dateStyle;
    formatter.m_timeStyle = timeStyle;
    formatter.renewStyledFormat();
    return formatter;
}

DateFormatter DateFormatter::dateFormatterWithCalendarDateStyleTimeStyleWithoutFields(
    const Calendar &calendar, Style dateStyle, Style timeStyle, const QString &fields)
{
    // Styles are applied first so that m_format holds the locale's styled pattern to strip.
    DateFormatter formatter = dateFormatterWithCalendarDateStyleTimeStyle(calendar, dateStyle, timeStyle);
    const QString pattern = patternWithoutFields(formatter.m_format, fields);
    // The stripped pattern is tried with ICU before it is adopted. If ICU rejects it, the styled
    // formatter comes back unchanged.
    if (!makeFormat(pattern, icuLocale(formatter.m_locale, formatter.m_calendar))) {
        qWarning().noquote() << QStringLiteral(
            "Warning: Exception raised in %1. Returning plain date formatter. Exception: %2")
                                    .arg(QStringLiteral("dateFormatterWithCalendarDateStyleTimeStyleWithoutFields"),
                                        QStringLiteral("unusable pattern \"%1\"").arg(pattern));
        return formatter;
    }
    // setDateFormat clears m_formatFromStyles, so later locale or calendar changes keep the
    // stripped pattern instead of regenerating it.
    formatter.setDateFormat(pattern);
    return formatter;
}

DateFormatter DateFormatter::ISO8601BasicDateFormatterWithCalendarIncludeTimeUseGMT(
    const Calendar &calendar, bool includeTime, bool useGMT)
{
    DateFormatter formatter;
    formatter.setCalendar(calendar);
    if (!includeTime) {
        formatter.setDateFormat(QStringLiteral("yyyyMMdd"));
    } else if (!useGMT) {
        formatter.setDateFormat(QStringLiteral("yyyyMMdd'T'HHmmss"));
    } else {
        formatter.setDateFormat(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        // Only the GMT form sets UTC. The other forms keep the system zone, so their text shows
        // local wall-clock time.
        formatter.setTimeZone(QTimeZone::utc());
    }
    return formatter;
}

QString DateFormatter::patternWithoutFields(const QString &pattern, const QString &fields)
{
    // The quote is listed so that a quoted section stops the skip, like a field letter.
    static const QString patternLetters = QStringLiteral("GyMhHmsSEdDFwWakKZQ'");
    QString result = withoutQuotedText(pattern);
    for (const QChar letter : fields) {
        // Only the first run of the letter goes, with everything up to the next other field.
        if (const qsizetype at = result.indexOf(letter); at >= 0) {
            qsizetype next = at + 1;
            while (next < result.size() && (result[next] == letter || !patternLetters.contains(result[next])))
                ++next;
            result = result.first(at) + result.sliced(next);
        }
        // This trims punctuation and spaces left dangling at the end after each removal.
        while (!result.isEmpty() && (result.back().isPunct() || result.back().isSpace()))
            StringExtensions::deleteLastCharacter(result);
    }
    return result;
}

void DateFormatter::renewStyledFormat()
{
    m_icu.reset();
    m_formatFromStyles = true;
    m_format.clear();
    // With both styles None the pattern stays empty, and formatting and parsing then give empty
    // results.
    if (m_dateStyle == Style::None && m_timeStyle == Style::None)
        return;
    std::unique_ptr<icu::DateFormat> styled(icu::DateFormat::createDateTimeInstance(
        icuStyle(m_dateStyle), icuStyle(m_timeStyle), icuLocale(m_locale, m_calendar)));
    // The pattern is taken only from a SimpleDateFormat. Any other result leaves m_format empty.
    if (auto *simple = dynamic_cast<icu::SimpleDateFormat *>(styled.get())) {
        icu::UnicodeString pattern;
        m_format = IcuSupport::fromIcu(simple->toPattern(pattern));
    }
}

void DateFormatter::setDateFormat(const QString &format)
{
    m_icu.reset();
    m_format = format;
    m_formatFromStyles = false;
}

void DateFormatter::setDateStyle(Style style)
{
    m_dateStyle = style;
    renewStyledFormat();
}

void DateFormatter::setTimeStyle(Style style)
{
    m_timeStyle = style;
    renewStyledFormat();
}

void DateFormatter::setLocale(const QLocale &locale)
{
    m_locale = locale;
    m_icu.reset();
    // A styled pattern depends on the locale and is regenerated. An explicit pattern is kept.
    if (m_formatFromStyles)
        renewStyledFormat();
}

void DateFormatter::setTimeZone(const QTimeZone &zone)
{
    m_timeZone = zone;
    m_icu.reset();
}

void DateFormatter::setCalendar(const std::optional<Calendar> &calendar)
{
    m_calendar = calendar;
    m_icu.reset();
    if (m_formatFromStyles)
        renewStyledFormat();
}

DateFormatter::Icu *DateFormatter::icu() const
{
    if (m_icu)
        return m_icu.get();
    // A failed build is not cached, so an unusable pattern is retried on every call and keeps
    // returning null.
    auto format = makeFormat(m_format, icuLocale(m_locale, m_calendar));
    if (!format)
        return nullptr;
    if (m_calendar) {
        // When IcuSupport gives no calendar, the locale's calendar stays in use.
        if (auto calendar = IcuSupport::calendar(*m_calendar, m_timeZone))
            format->adoptCalendar(calendar.release());
    }
    // The zone is adopted after the calendar, since adoptTimeZone sets it on the calendar the
    // format holds at that point.
    format->adoptTimeZone(IcuSupport::timeZone(m_timeZone).release());
    m_icu = std::make_unique<Icu>(Icu { std::move(format) });
    return m_icu.get();
}

QString DateFormatter::stringFromDate(const QDateTime &date) const
{
    // The result is empty for an invalid date or an empty pattern, and also when ICU rejects the
    // pattern.
    if (!date.isValid() || m_format.isEmpty())
        return QString();
    Icu *formatter = icu();
    if (!formatter)
        return QString();
    icu::UnicodeString text;
    formatter->format->format(IcuSupport::udate(date), text);
    return IcuSupport::fromIcu(text);
}

std::optional<QDateTime> DateFormatter::dateFromString(const QString &text) const
{
    if (text.isEmpty() || m_format.isEmpty())
        return std::nullopt;
    Icu *formatter = icu();
    if (!formatter)
        return std::nullopt;
    // Strict parsing: out-of-range fields fail instead of rolling over.
    formatter->format->setLenient(false);
    const icu::UnicodeString icuText = IcuSupport::toIcu(text);
    icu::ParsePosition position(0);
    const UDate parsed = formatter->format->parse(icuText, position);
    // The whole text must be consumed. Example: "20151231x" stops before "x" and gives none.
    if (position.getErrorIndex() >= 0 || position.getIndex() != icuText.length())
        return std::nullopt;
    // UDate counts milliseconds since the epoch. The instant is returned in UTC whatever zone the
    // text was read in.
    return QDateTime::fromMSecsSinceEpoch(qint64(parsed), QTimeZone::utc());
}
