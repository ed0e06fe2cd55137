// SPDX-License-Identifier: MIT
#include "library/StringExtensions.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <limits>

namespace StringExtensions {

QString ellipse()
{
    return QStringLiteral("\u2026");
}

QString stringWithCharacter(char16_t unit)
{
    return QString(QChar(unit));
}

void deleteLastCharacter(QString &text)
{
    text.chop(1);
}

// The assertion is checked only in debug builds.
void deleteCharacterAtIndex(QString &text, qsizetype index)
{
    Q_ASSERT(index >= 0 && index < text.size());
    text.remove(index, 1);
}

void appendCharacter(QString &text, char16_t unit)
{
    text.append(QChar(unit));
}

void appendCharacters(QString &text, const char16_t *units, qsizetype count)
{
    // char16_t and QChar are both single UTF-16 units, so the buffer is read as count QChars;
    // units must hold at least count of them.
    text.append(reinterpret_cast<const QChar *>(units), count);
}

std::optional<QString> stringWithPascalString(QByteArrayView pascal, QStringConverter::Encoding encoding)
{
    if (pascal.isEmpty())
        return std::nullopt;
    // The length byte is read unsigned, so 0xFF means 255 rather than -1; for the bytes {3, 'a',
    // 'b', 'c', 'x'} the length is 3, the size 5 is at least 1 + 3, and the trailing 'x' is
    // ignored.
    const qsizetype length = static_cast<unsigned char>(pascal[0]);
    if (pascal.size() < 1 + length)
        return std::nullopt;
    // Stateless decoding keeps no partial sequence for later, so a multi-byte character cut off at
    // the end of the slice is reported by hasError.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(pascal.sliced(1, length));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void escapeForSQL(QString &text)
{
    // The backslashes go first, so that the ones put in later are not doubled.
    for (const QChar special : { u'\\', u'\'', u'"', u'\n', u'\t', u'\r' })
        replaceOccurrencesOfString(text, QString(special), QString(u'\\') + special);
}

qsizetype replaceOccurrencesOfString(
    QString &text, const QString &target, const QString &replacement, Qt::CaseSensitivity cs)
{
    // An empty target would match at every position; the text is left untouched and 0 returned.
    if (target.isEmpty())
        return 0;
    // Counted by hand: QString::count() also counts overlapping matches, which replace() does not.
    qsizetype count = 0;
    // The search resumes after the end of each match, so target "aa" in "aaa" counts 1, the same
    // single match replace() makes.
    for (qsizetype at = text.indexOf(target, 0, cs); at >= 0; at = text.indexOf(target, at + target.size(), cs))
        ++count;
    if (count > 0)
        text.replace(target, replacement, cs);
    return count;
}

bool stringBeginsWithString(const QString &text, const QString &prefix, Qt::CaseSensitivity cs)
{
    // QString::startsWith() is not relied on for an empty prefix: it is answered as true here.
    return prefix.isEmpty() || text.startsWith(prefix, cs);
}

qint64 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // The check comes before value * 10 + digit so that the sum never overflows: with value
        // 922337203685477580 and digit 8, (max - 8) / 10 is 922337203685477579, smaller than
        // value, so the read saturates.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : limit;
        value = value * 10 + digit;
    }
    // value is at most the maximum here, so negating it cannot overflow; "-9223372036854775808"
    // reaches the minimum through the saturation branch above.
    return negative ? -value : value;
}

QString stringWithFileSystemRepresentation(const char *path)
{
    return path ? QFile::decodeName(path) : QString();
}

QString fillFormat(const QString &format, const QString &argument)
{
    // Only the first "%@" is replaced; any later one stays in the text.
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    if (at < 0)
        return format;
    return format.left(at) + argument + format.mid(at + 2);
}

QString fillFormat(const QString &format, const QStringList &arguments)
{
    // Matches "%%", "%@" or an integer conversion with an optional length modifier such as "%d",
    // "%ld", "%lld" or "%zu"; other conversions such as "%s" are not matched and are copied as
    // text.
    static const QRegularExpression conversion(QStringLiteral("%(%|@|(?:ll|l|z|q|t|j|h)?[diu])"));
    QString text;
    qsizetype at = 0;
    qsizetype next = 0;
    for (auto match = conversion.globalMatch(format); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Copies the plain text between the end of the previous conversion and the start of this
        // one.
        text += QStringView(format).sliced(at, found.capturedStart() - at);
        if (found.captured(1) == QLatin1String("%"))
            text += u'%';
        else if (next < arguments.size())
            text += arguments.at(next++);
        else
            text += found.captured();
        at = found.capturedEnd();
    }
    // Copies what follows the last conversion; "%ld of %@ (100%%)" with {"3", "x"} becomes "3 of x
    // (100%)".
    text += QStringView(format).sliced(at);
    return text;
}

QString fillFormat(const QString &format, std::initializer_list<FormatArgument> arguments)
{
    // A default-constructed QLocale is the application's default locale, so toString() writes
    // counts with its digit grouping.
    const QLocale locale;
    QStringList texts;
    texts.reserve(qsizetype(arguments.size()));
    for (const FormatArgument &argument : arguments) {
        if (const qint64 *count = std::get_if<qint64>(&argument))
            texts << locale.toString(*count);
        else
            texts << std::get<QString>(argument);
    }
    return fillFormat(format, texts);
}
}
