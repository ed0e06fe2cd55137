// SPDX-License-Identifier: MIT
#include "shared/EntryText.h"

#include "platform/LocalizedStrings.h"
#include "platform/text/RichText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <optional>

namespace {

// Walks a text one grapheme cluster at a time. Two neighbouring code units below U+0300 (no
// combining marks, joiners, regional indicators or Hangul jamo there) always have a boundary
// between them unless they are CR LF, so most text is split without the Unicode tables; the rest
// goes to QTextBoundaryFinder one stretch at a time, each stretch starting and ending on a boundary.
class Graphemes
{
public:
    explicit Graphemes(QStringView text)
        : m_text(text)
    { }

    // The next character; empty at the end.
    QStringView next()
    {
        const qsizetype size = m_text.size();
        if (m_pos >= size)
            return {};
        if (m_pos >= m_stretchEnd) {
            const char16_t c = m_text[m_pos].unicode();
            if (c < 0x300 && (m_pos + 1 == size || m_text[m_pos + 1].unicode() < 0x300)) {
                const qsizetype length = c == u'\r' && m_pos + 1 < size && m_text[m_pos + 1] == u'\n' ? 2 : 1;
                return take(length);
            }
            qsizetype end = m_pos + 1;
            while (end < size && !isSimpleBoundary(end))
                ++end;
            m_stretchStart = m_pos;
            m_stretchEnd = end;
            m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text.constData() + m_pos, end - m_pos);
        }
        const qsizetype boundary = m_finder->toNextBoundary();
        return take(boundary <= 0 ? m_stretchEnd - m_pos : m_stretchStart + boundary - m_pos);
    }

    qsizetype position() const { return m_pos; }

private:
    bool isSimpleBoundary(qsizetype i) const
    {
        const char16_t before = m_text[i - 1].unicode();
        const char16_t after = m_text[i].unicode();
        return before < 0x300 && after < 0x300 && !(before == u'\r' && after == u'\n');
    }

    QStringView take(qsizetype length)
    {
        const QStringView cluster = m_text.mid(m_pos, length);
        m_pos += length;
        return cluster;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    qsizetype m_stretchStart = 0;
    qsizetype m_stretchEnd = 0;
    std::optional<QTextBoundaryFinder> m_finder;
};

// The platform's white-space-and-newline set: Unicode Z* separators, tab to carriage return and
// NEXT LINE.
bool isWhitespaceOrNewline(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0d) || u == 0x85)
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// The platform's white-space set: space separators and the tab.
bool isWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

template <typename Predicate> QString trimmed(const QString &text, Predicate isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isReplacedInFileNames(QChar c)
{
    switch (c.unicode()) {
    case u'/':
    case u'\\':
    case u'?':
    case u'%':
    case u'*':
    case u'|':
    case u'"':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

}

namespace {

// The code units of the text's first n characters.
qsizetype unitsOfCharacters(QStringView text, qsizetype n)
{
    // A code unit is at most one character, so a text of at most n units is kept whole.
    if (text.size() <= n)
        return text.size();
    Graphemes characters(text);
    for (qsizetype i = 0; i < n && !characters.next().isEmpty(); ++i) { }
    return characters.position();
}

}

QString truncatedToCharacters(const QString &text, qsizetype n)
{
    return text.left(unitsOfCharacters(text, n));
}

namespace {

// The searchable text and the summary of plain.
void addTextParts(ContentParts &parts, QString plain)
{
    if (plain.isEmpty())
        return;
    if (plain.size() > searchableCharacterLimit) {
        // Cut in place: a copy of a text of many megabytes would sit beside it.
        plain.truncate(unitsOfCharacters(plain, searchableCharacterLimit));
        plain.squeeze();
    }
    parts.searchable = std::move(plain);
    // Cut before trimming: white space past the first 4,096 characters never reaches the summary.
    const QString head
        = trimmed(truncatedToCharacters(parts.searchable, summaryWindowCharacters), isWhitespaceOrNewline);
    parts.summary = truncatedToCharacters(head, summaryCharacterLimit);
}

}

std::optional<ContentParts> attributedContentParts(const QTextDocument &text)
{
    std::optional<QByteArray> data = RichText::rtfdData(text);
    if (!data)
        return std::nullopt;
    ContentParts parts;
    parts.contentData = std::move(*data);
    addTextParts(parts, RichText::plainText(text));
    return parts;
}

namespace {

// The bytes of the first n characters of valid UTF-8 text (all of it when it has fewer).
qsizetype utf8BytesOfCharacters(QByteArrayView text, qsizetype n)
{
    // Below U+0300 (one byte, or two with a first byte up to 0xcb) every code unit but a CR is a
    // character while the one after it is below U+0300 too.
    const auto simple = [](uchar b) { return (b < 0x80 && b != '\r') || (b >= 0xc2 && b <= 0xcb); };
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < text.size() && simple(uchar(text[i]))) {
        if (units == n)
            return i;
        ++units;
        i += uchar(text[i]) < 0x80 ? 1 : 2;
    }
    if (i == text.size())
        return i;
    const QString wide = QString::fromUtf8(text);
    const qsizetype kept = unitsOfCharacters(wide, n);
    qsizetype bytes = 0;
    for (qsizetype k = 0; k < kept; ++k) {
        const char16_t u = wide[k].unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3; // a pair is 4 bytes
    }
    return bytes;
}

// The first n characters of valid UTF-8 text, decoded from as little of it as tells where they end.
QString leadingCharacters(QByteArrayView text, qsizetype n)
{
    for (qsizetype bytes = 16 * 1024;; bytes *= 2) {
        qsizetype end = std::min(bytes, text.size());
        while (end < text.size() && (uchar(text[end]) & 0xc0) == 0x80)
            ++end;
        QString head = QString::fromUtf8(text.first(end));
        const qsizetype units = unitsOfCharacters(head, n);
        // A character that ends before the last code unit decoded ends there in the whole text too.
        if (end == text.size() || units < head.size()) {
            head.truncate(units);
            return head;
        }
    }
}

}

std::optional<ContentParts> plainTextContentParts(QByteArray utf8Text, const QFont &defaultFont)
{
    std::optional<QByteArray> data = RichText::plainTextRtfdData(utf8Text, defaultFont);
    if (!data)
        return std::nullopt;
    ContentParts parts;
    parts.contentData = std::move(*data);
    if (utf8Text.isEmpty())
        return parts;
    // A character is at least one byte.
    if (utf8Text.size() > searchableCharacterLimit) {
        const qsizetype kept = utf8BytesOfCharacters(utf8Text, searchableCharacterLimit);
        if (kept < utf8Text.size()) {
            // Cut in place: a copy of a text of many megabytes would sit beside it.
            utf8Text.truncate(kept);
            utf8Text.squeeze();
        }
    }
    // Cut before trimming: white space past the first 4,096 characters never reaches the summary.
    const QString head = trimmed(leadingCharacters(utf8Text, summaryWindowCharacters), isWhitespaceOrNewline);
    parts.summary = truncatedToCharacters(head, summaryCharacterLimit);
    parts.searchableUtf8 = std::move(utf8Text);
    return parts;
}

QString sanitizedFileName(const QString &text)
{
    QString result;
    result.reserve(text.size());
    Graphemes characters(text);
    for (QStringView character = characters.next(); !character.isEmpty(); character = characters.next()) {
        if (std::all_of(character.begin(), character.end(), isReplacedInFileNames))
            result += u'-';
        else
            result += character;
    }
    return result;
}

QString foldWhitespace(const QTextDocument &text)
{
    constexpr qsizetype walked = 1024;
    constexpr qsizetype longest = 257;
    const QString plain = RichText::plainText(text);
    QString title;
    Graphemes characters(plain);
    qsizetype appended = 0;
    for (qsizetype i = 0; i < walked; ++i) {
        const QStringView character = characters.next();
        if (character.isEmpty() || character == u"\n" || character == u"\r" || character == u"\r\n"
            || appended == longest)
            break;
        if (character == u"\t")
            title += u' ';
        else
            title += character;
        ++appended;
    }
    return trimmed(title, isWhitespace);
}

QString untitled()
{
    return localizedString(QStringLiteral("Model"), QStringLiteral("model.default-title"), QStringLiteral("Untitled"));
}
