// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QUrl>

#include <optional>

class QTextDocument;

// A text with attributes on its ranges: the value counterpart of a QTextDocument for labels and
// short styled texts. Attributes are QTextFormat properties; block properties such as
// QTextFormat::BlockAlignment may be among them and apply to the paragraphs they cover when the
// text is laid out. Every character carries one attribute set (possibly empty); ranges and
// indexes are in UTF-16 units.
class AttributedString
{
public:
    // Attributes that QTextFormat has no property for.
    enum Property
    {
        TruncationMode = QTextFormat::UserProperty + 1, // Qt::TextElideMode
        ShadowColor, // QColor
        ShadowBlurRadius, // qreal
        ShadowOffset, // QPointF, y up
    };

    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QTextCharFormat attributes;
        bool operator==(const Run &) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(const QString &text, const QTextCharFormat &attributes = {});

    // "…" without attributes.
    static AttributedString ellipse();
    // A label for a file name or a drop area: bold system font, white, black shadow, centred,
    // truncated at the tail.
    static AttributedString filenameLabel(const QString &text);
    static AttributedString dragHereLabel(const QString &text) { return filenameLabel(text); }
    // A document in any format the text system reads; only local files. None when it cannot be read.
    static std::optional<AttributedString> fromUrl(const QUrl &url);
    // The characters of a document (paragraphs ended by "\n") with their character formats.
    static AttributedString fromDocument(const QTextDocument &document);

    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Maximal runs of equal attributes, covering the whole text in order.
    const QList<Run> &runs() const { return m_runs; }
    QTextCharFormat attributesAt(qsizetype index) const;

    AttributedString addingAttribute(int property, const QVariant &value) const;
    AttributedString addingAttribute(int property, const QVariant &value, qsizetype start, qsizetype length) const;
    void addAttribute(int property, const QVariant &value, qsizetype start, qsizetype length);

    void append(const QString &text, const QTextCharFormat &attributes = {});
    void insert(const QString &text, qsizetype index, const QTextCharFormat &attributes = {});
    void setString(const QString &text, const QTextCharFormat &attributes = {});
    // Deletes the last UTF-16 unit; an empty string stays empty.
    void deleteLastCharacter();

    // Plain text with tabs and line ends as spaces, U+FFFC dropped, runs of spaces folded and
    // leading ones removed; with truncate, cut after maxLength written units.
    AttributedString strippingWhitespace(bool truncate, qint32 maxLength) const;

    // Measured with a text layout without padding: the height at the width, the width of what
    // fits in the height, and the number of lines at the width. 0 for an empty text.
    qreal heightForWidth(qreal width) const;
    qreal widthForHeight(qreal height) const;
    int lineCountForWidth(qreal width) const;
    // The same measures of a document, taken with its own layout, which keeps the width set here.
    static qreal heightForWidth(QTextDocument &document, qreal width);
    static qreal widthForHeight(QTextDocument &document, qreal height);
    static int lineCountForWidth(QTextDocument &document, qreal width);

    // A copy shortened, while it is wider than width and has two units or more, by replacing its
    // last two units with "…" (with the first one's attributes).
    AttributedString truncatedWithEllipsis(qreal width) const;

    // Writes the text into a document, replacing its content.
    void writeTo(QTextDocument *document) const;

    bool operator==(const AttributedString &) const = default;

private:
    void replace(qsizetype start, qsizetype length, const QString &text, const QTextCharFormat &attributes);
    void normalize();

    QString m_text;
    QList<Run> m_runs;
};
