// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextOption>

#include <optional>

class QTextBlock;
class QTextBlockFormat;
class QTextCharFormat;
class QTextDocument;
class QTextList;

// The formatting that RTF carries, in RTF's own units, shared by the reader and the writer so
// that what one writes the other reads back unchanged. Lengths are twips (1/20 point; the text
// document's lengths count as points), font sizes half-points.
namespace RtfFormat {

enum class Vertical
{
    Normal,
    Super,
    Sub
};

struct CharacterStyle
{
    QString family;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    Vertical vertical = Vertical::Normal;
    std::optional<QRgb> foreground;
    std::optional<QRgb> background;
    bool operator==(const CharacterStyle &) const = default;
};

enum class Alignment
{
    Left,
    Center,
    Right,
    Justify
};
enum class LineRule
{
    Single,
    Multiple,
    AtLeast,
    Exactly
};

struct TabStop
{
    int position = 0;
    QTextOption::TabType type = QTextOption::LeftTab;
    bool operator==(const TabStop &) const = default;
};

struct ParagraphStyle
{
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstLineIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    LineRule lineRule = LineRule::Single;
    int lineSpacing = 0; // twips, or 240ths of a line for Multiple
    QList<TabStop> tabs;
    bool operator==(const ParagraphStyle &) const = default;
};

// Bounds for values read from outside, wide enough for any real document.
constexpr int maxTwips = 31680 * 4; // 88 inches
constexpr int minHalfPoints = 2;
constexpr int maxHalfPoints = 3276;
constexpr int maxTabStops = 64;

int twips(qreal points);
int clampTwips(qint64 twips);

// Unset properties take the document's default font.
CharacterStyle characterStyle(const QTextCharFormat &format, const QTextDocument &document);
QTextCharFormat charFormat(const CharacterStyle &style);
ParagraphStyle paragraphStyle(const QTextBlockFormat &format, const QTextDocument &document);
QTextBlockFormat blockFormat(const ParagraphStyle &style);

// Marker text of a list item followed by a tab ("1.", "•").
QString listMarker(QTextList *list, const QTextBlock &block);

// Characters that have a structural meaning inside a text document and never stand as text.
inline bool isReservedCharacter(QChar c)
{
    const ushort u = c.unicode();
    return u == 0 || u == '\n' || u == '\r' || u == 0xfffc || u == 0xfdd0 || u == 0xfdd1 || u == 0x2029;
}

// Longest font name and link target kept; both sides cut at the same place.
constexpr qsizetype maxFontNameLength = 255;
constexpr qsizetype maxLinkLength = 2048;

// A font name as it goes into the font table: no control characters, trimmed, cut.
QString cleanFontName(const QString &name);

// File extension for the image format the bytes start with; empty when they are no image.
QString imageType(const QByteArray &data);

// A document's own image name that can be used as the file name in an RTFD package.
bool isWritableImageName(const QString &name);

// A link target as it goes into a HYPERLINK field: quotes, backslashes and control characters
// percent-encoded, cut at maxLinkLength.
QString escapedLinkTarget(const QString &href);

// The link target a field instruction names when it is a HYPERLINK field, with its \l anchor after
// a "#"; empty for any other field. Cut at maxLinkLength.
QString hyperlinkTarget(const QString &instruction);

}
