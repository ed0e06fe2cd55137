// SPDX-License-Identifier: MIT
#include "library/AttributedString.h"

#include "library/StringExtensions.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <cfloat>

// The text goes through setString, so the first run is built and normalised like any other edit;
// an empty text leaves the string without runs.
AttributedString::AttributedString(const QString &text, const QTextCharFormat &attributes)
{
    setString(text, attributes);
}

AttributedString AttributedString::ellipse()
{
    return AttributedString(StringExtensions::ellipse());
}

AttributedString AttributedString::filenameLabel(const QString &text)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    QTextCharFormat attributes;
    attributes.setFont(font);
    attributes.setForeground(Qt::white);
    // A block property kept in the character format; writeTo copies it onto the format of each
    // paragraph the run covers.
    attributes.setProperty(QTextFormat::BlockAlignment, int(Qt::AlignHCenter));
    attributes.setProperty(TruncationMode, int(Qt::ElideRight));
    attributes.setProperty(ShadowColor, QColor(Qt::black));
    attributes.setProperty(ShadowBlurRadius, 1.5);
    attributes.setProperty(ShadowOffset, QPointF(2.0, -2.0));
    return AttributedString(text, attributes);
}

std::optional<AttributedString> AttributedString::fromUrl(const QUrl &url)
{
    // Only local files are read; any other URL, and any read result other than Ok, gives none
    // without further work.
    if (!url.isLocalFile())
        return std::nullopt;
    TextDocument document;
    if (RichText::readFile(url.toLocalFile(), &document) != TextReadResult::Ok)
        return std::nullopt;
    return fromDocument(document);
}

AttributedString AttributedString::fromDocument(const QTextDocument &document)
{
    AttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The separator between paragraphs takes the following block's character format, and no
        // line end follows the last block: blocks "ab" and "c" give "ab\nc".
        if (block != document.begin())
            result.append(QStringLiteral("\n"), block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            result.append(it.fragment().text(), it.fragment().charFormat());
    }
    return result;
}

QTextCharFormat AttributedString::attributesAt(qsizetype index) const
{
    // A linear search through the runs; an index outside every run (negative, or at or past the
    // length) gives an empty format, the same as a character without attributes.
    for (const Run &run : m_runs) {
        if (index >= run.start && index < run.start + run.length)
            return run.attributes;
    }
    return {};
}

AttributedString AttributedString::addingAttribute(int property, const QVariant &value) const
{
    // Covers the whole text, from 0 to length().
    return addingAttribute(property, value, 0, length());
}

AttributedString AttributedString::addingAttribute(
    int property, const QVariant &value, qsizetype start, qsizetype length) const
{
    AttributedString copy = *this;
    copy.addAttribute(property, value, start, length);
    return copy;
}

// Start is clamped into the text before the length is added, so the range moves rather than
// shrinks: with 5 units, start -2 and length 4 give 0 to 4, and start 3 and length 10 give 3 to 5;
// a negative length touches nothing.
void AttributedString::addAttribute(int property, const QVariant &value, qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, m_text.size());
    QList<Run> runs;
    // Each run that overlaps the range splits into up to three parts, and only the middle part
    // gets the property: run 0–10 with range 3–6 becomes 0–3, 3–6 (changed) and 6–10.
    for (const Run &run : std::as_const(m_runs)) {
        const qsizetype runEnd = run.start + run.length;
        const qsizetype from = std::max(run.start, start);
        const qsizetype to = std::min(runEnd, end);
        if (from >= to) {
            runs.append(run);
            continue;
        }
        if (run.start < from)
            runs.append({ run.start, from - run.start, run.attributes });
        Run changed { from, to - from, run.attributes };
        changed.attributes.setProperty(property, value);
        runs.append(changed);
        if (to < runEnd)
            runs.append({ to, runEnd - to, run.attributes });
    }
    m_runs = runs;
    // Merges neighbours that became equal, for example when the range got a property that the run
    // next to it already had.
    normalize();
}

void AttributedString::append(const QString &text, const QTextCharFormat &attributes)
{
    // append, insert and setString all go through replace, which keeps the runs covering the text.
    replace(m_text.size(), 0, text, attributes);
}

void AttributedString::insert(const QString &text, qsizetype index, const QTextCharFormat &attributes)
{
    replace(index, 0, text, attributes);
}

void AttributedString::setString(const QString &text, const QTextCharFormat &attributes)
{
    replace(0, m_text.size(), text, attributes);
}

void AttributedString::deleteLastCharacter()
{
    // Guarded because on an empty text there is no last run to shorten.
    if (m_text.isEmpty())
        return;
    StringExtensions::deleteLastCharacter(m_text);
    // The last run loses one unit, and a run that drops to zero is removed, so no empty run
    // remains.
    Run &last = m_runs.last();
    if (--last.length == 0)
        m_runs.removeLast();
}

// Keeps the runs and parts of runs before start, adds one run for the new text, then shifts the
// parts after the old range by the change in length. Example: "hello" in one run A, replaced from
// 1 for 3 by "XY" in B, gives A 0–1, B 1–3 and A 3–4 ("hXYo"), with a shift of -1.
void AttributedString::replace(
    qsizetype start, qsizetype length, const QString &text, const QTextCharFormat &attributes)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    // Length is clamped to what lies after start, so end never passes the text.
    length = std::clamp<qsizetype>(length, 0, m_text.size() - start);
    const qsizetype end = start + length;
    QList<Run> runs;
    for (const Run &run : std::as_const(m_runs)) {
        const qsizetype runEnd = run.start + run.length;
        if (runEnd <= start)
            runs.append(run);
        else if (run.start < start)
            runs.append({ run.start, start - run.start, run.attributes });
    }
    // An empty replacement adds no run, so the call only deletes.
    if (!text.isEmpty())
        runs.append({ start, text.size(), attributes });
    const qsizetype shift = text.size() - length;
    // This loop reads the old runs, so their positions are still the ones from before the edit;
    // the text itself is changed only afterwards.
    for (const Run &run : std::as_const(m_runs)) {
        const qsizetype runEnd = run.start + run.length;
        if (run.start >= end)
            runs.append({ run.start + shift, run.length, run.attributes });
        else if (runEnd > end)
            runs.append({ end + shift, runEnd - end, run.attributes });
    }
    m_text.replace(start, length, text);
    m_runs = runs;
    normalize();
}

// Assumes the runs are in order and touching. It drops runs with no length and joins neighbours
// with equal attributes, which keeps runs() maximal.
void AttributedString::normalize()
{
    QList<Run> merged;
    for (const Run &run : std::as_const(m_runs)) {
        if (run.length <= 0)
            continue;
        if (!merged.isEmpty() && merged.last().attributes == run.attributes)
            merged.last().length += run.length;
        else
            merged.append(run);
    }
    m_runs = merged;
}

// The result has no attributes. Only a space after a space or at the start is dropped, so one
// trailing space can remain: "  a\t\tb " gives "a b ". With truncate and maxLength 0, the first
// check stops the loop at once.
AttributedString AttributedString::strippingWhitespace(bool truncate, qint32 maxLength) const
{
    QString folded;
    for (QChar c : m_text) {
        if (truncate && folded.size() >= maxLength)
            break;
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
        if (c == QChar::ObjectReplacementCharacter)
            continue;
        if (c == u' ' && (folded.isEmpty() || folded.back() == u' '))
            continue;
        folded += c;
        if (truncate && folded.size() >= maxLength)
            break;
    }
    return AttributedString(folded);
}

void AttributedString::writeTo(QTextDocument *document) const
{
    document->clear();
    QTextCursor cursor(document);
    // The whole insertion forms one edit block on the cleared document.
    cursor.beginEditBlock();
    for (const Run &run : m_runs) {
        // Line ends start new blocks; block properties among the attributes apply to those blocks.
        const QStringList lines = m_text.mid(run.start, run.length).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Each line after the first starts a new block whose character format is the run's.
            if (i > 0)
                cursor.insertBlock(QTextBlockFormat(), run.attributes);
            // Applied to the block the cursor is in before its text goes in, so the last run with
            // an alignment in a paragraph decides that paragraph's alignment.
            if (run.attributes.hasProperty(QTextFormat::BlockAlignment)) {
                QTextBlockFormat block = cursor.blockFormat();
                block.setAlignment(Qt::Alignment(run.attributes.intProperty(QTextFormat::BlockAlignment)));
                cursor.setBlockFormat(block);
            }
            cursor.insertText(lines.at(i), run.attributes);
        }
    }
    cursor.endEditBlock();
}

namespace {

// Lays a document out without padding at a width (negative: no wrapping). The text layout counts
// in 26.6 fixed point, so wider than 1e7 points is no wrapping.
void layOut(QTextDocument &document, qreal width)
{
    document.setDocumentMargin(0);
    document.setTextWidth(width > 1e7 ? -1 : width);
    document.documentLayout()->documentSize(); // forces the layout
}

// Lays out without wrapping and returns the widest line whose top lies above height. It stops at
// the first line that starts at or below it, so with height 0 the result is 0, and a line only
// partly inside still counts.
qreal widthOfLinesIn(QTextDocument &document, qreal height)
{
    layOut(document, -1);
    qreal width = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF frame = document.documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (frame.top() + line.y() >= height)
                return width;
            width = std::max(width, frame.left() + line.x() + line.naturalTextWidth());
        }
    }
    return width;
}

int linesIn(QTextDocument &document, qreal width)
{
    layOut(document, width);
    // An empty document counts as no lines.
    if (document.isEmpty())
        return 0;
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

}

qreal AttributedString::heightForWidth(QTextDocument &document, qreal width)
{
    layOut(document, width);
    // The empty check follows the layout, so the width is set on the document in either case.
    return document.isEmpty() ? 0 : document.documentLayout()->documentSize().height();
}

qreal AttributedString::widthForHeight(QTextDocument &document, qreal height)
{
    // An empty document returns 0 without being laid out.
    return document.isEmpty() ? 0 : widthOfLinesIn(document, height);
}

int AttributedString::lineCountForWidth(QTextDocument &document, qreal width)
{
    return linesIn(document, width);
}

qreal AttributedString::heightForWidth(qreal width) const
{
    if (isEmpty())
        return 0;
    // Each member measure builds a temporary document through writeTo.
    TextDocument document;
    writeTo(&document);
    return heightForWidth(document, width);
}

qreal AttributedString::widthForHeight(qreal height) const
{
    if (isEmpty())
        return 0;
    TextDocument document;
    writeTo(&document);
    return widthForHeight(document, height);
}

int AttributedString::lineCountForWidth(qreal width) const
{
    // No empty check here; linesIn returns 0 for the empty document.
    TextDocument document;
    writeTo(&document);
    return linesIn(document, width);
}

AttributedString AttributedString::truncatedWithEllipsis(qreal width) const
{
    AttributedString copy = *this;
    // An unbounded height with the unwrapped layout means every line counts toward the width.
    const qreal unbounded = DBL_MAX;
    // Each pass lays the text out again and stops below two units even if it is still too wide.
    // With a one-unit ellipsis, "abcdef" becomes "abcd…", then "abc…", losing one unit per pass.
    while (copy.length() >= 2 && copy.widthForHeight(unbounded) > width)
        copy.replace(copy.length() - 2, 2, StringExtensions::ellipse(), copy.attributesAt(copy.length() - 2));
    return copy;
}
