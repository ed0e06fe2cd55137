// SPDX-License-Identifier: MIT
#include "library/Scanner.h"

#include <QLocale>

bool Scanner::scanString(QStringView text)
{
    // An empty text is refused, so a match never succeeds without moving. sliced stays in range
    // because the location is kept within the text.
    if (text.isEmpty() || !QStringView(m_text).sliced(m_location).startsWith(text))
        return false;
    m_location += text.size();
    return true;
}

bool Scanner::scanUpToString(QStringView stop, QString *into)
{
    // An empty or absent stop runs to the end. For example, "key=value" from 0 with stop "="
    // collects "key" and leaves the location on "=".
    qsizetype end = stop.isEmpty() ? -1 : m_text.indexOf(stop, m_location);
    if (end < 0)
        end = m_text.size();
    if (end == m_location)
        return false;
    if (into)
        *into = m_text.sliced(m_location, end - m_location);
    m_location = end;
    return true;
}

QString Scanner::scanRemainderOfString() const
{
    return m_text.sliced(m_location);
}

bool Scanner::scanAllCharactersFromSet(QStringView set, QString *into)
{
    QString collected;
    // The location reaches the end even when nothing is collected, so a false result still
    // consumes the rest.
    for (; m_location < m_text.size(); ++m_location) {
        if (set.contains(m_text[m_location]))
            collected += m_text[m_location];
    }
    if (collected.isEmpty())
        return false;
    if (into)
        *into = collected;
    return true;
}

bool Scanner::scanCGFloat(double *value)
{
    const QStringView text(m_text);
    qsizetype i = m_location;
    auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers but a lone
    // sign or "." is not.
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        const qsizetype beforeExponent = i++;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        // An "e" with no exponent digits is left unscanned, so "2e" reads as 2 with the location
        // on the "e".
        if (digits() == 0)
            i = beforeExponent;
    }
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the user's locale.
    const double scanned = QLocale::c().toDouble(text.sliced(m_location, i - m_location), &ok);
    if (!ok)
        return false;
    if (value)
        *value = scanned;
    m_location = i;
    return true;
}
