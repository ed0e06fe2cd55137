// SPDX-License-Identifier: MIT
#include "platform/text/RtfFormat.h"

#include "platform/text/RtfdPackage.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextList>

#include <cmath>

namespace RtfFormat {

// Bounds a twips value to ±maxTwips (126720, the 88 inches of the header) before it narrows to
// int, so a 64-bit product or a parameter read from a file cannot wrap.
int clampTwips(qint64 value)
{
    return int(std::clamp<qint64>(value, -maxTwips, maxTwips));
}

// Converts points at 20 twips per point, rounded to nearest, so 12.5 pt gives 250. NaN and
// infinities give 0; the input is held within ±1e7 points first so the product stays in llround's
// range, and the result is then bounded by clampTwips.
int twips(qreal points)
{
    if (!std::isfinite(points))
        return 0;
    return clampTwips(qint64(std::llround(std::clamp(points, -1e7, 1e7) * 20)));
}

namespace {

// Takes the first size that is set: the format's point size, then its pixel size, then the base
// font's point or pixel size, and 12 pt when none is set. Pixels convert at 0.75, so 16 px gives
// 12 pt.
qreal pointSizeOf(const QTextCharFormat &format, const QFont &base)
{
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        return format.fontPointSize();
    if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
        return format.intProperty(QTextFormat::FontPixelSize) * 0.75; // CSS pixels are 1/96 inch
    qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : (base.pixelSize() > 0 ? base.pixelSize() * 0.75 : 12);
    // The adjustment scales only the fallback size, because an explicit point or pixel size
    // returns above. Adding 2 turns the adjustment into an index, clamped to the ends of the
    // table: an adjustment of 1 gives index 3, scale 1.2, so a 10 pt default becomes 12 pt.
    if (format.hasProperty(QTextFormat::FontSizeAdjustment)) {
        // The scale the text layout applies to <small>, <big> and font-size keywords.
        static constexpr qreal scale[] = { 0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4 };
        const int step = std::clamp(format.intProperty(QTextFormat::FontSizeAdjustment) + 2, 0, 6);
        size *= scale[step];
    }
    return size;
}

// No brush gives no colour rather than black, which the writer and reader keep as the automatic
// colour; any other brush gives its RGB with the alpha byte forced to opaque.
std::optional<QRgb> colorOf(const QBrush &brush)
{
    if (brush.style() == Qt::NoBrush)
        return std::nullopt;
    return brush.color().rgb() | 0xff000000u;
}

}

// Resolving against the document's default font fills every property the format leaves unset. The
// family is the first of families(), else family(), else the default font's family, each passed
// through cleanFontName.
CharacterStyle characterStyle(const QTextCharFormat &format, const QTextDocument &document)
{
    CharacterStyle style;
    const QFont base = document.defaultFont();
    const QFont font = format.font().resolve(base);
    const QStringList families = font.families();
    style.family = cleanFontName(families.isEmpty() || families.first().isEmpty() ? font.family() : families.first());
    if (style.family.isEmpty())
        style.family = cleanFontName(base.family());
    // Half-points come from the size in points doubled and rounded: 11 pt gives 22, 10.3 pt gives
    // 21. The result is held in [minHalfPoints, maxHalfPoints].
    style.halfPoints = std::clamp(int(std::lround(pointSizeOf(format, base) * 2)), minHalfPoints, maxHalfPoints);
    // Any weight above Medium counts as bold, so DemiBold is bold and Medium is not.
    style.bold = font.weight() > QFont::Medium;
    style.italic = font.italic();
    // Any underline style other than none, such as a wave, is written as a plain underline.
    style.underline = font.underline() || format.underlineStyle() != QTextCharFormat::NoUnderline;
    style.strikeOut = font.strikeOut();
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        style.vertical = Vertical::Super;
        break;
    case QTextCharFormat::AlignSubScript:
        style.vertical = Vertical::Sub;
        break;
    default:
        break;
    }
    style.foreground = colorOf(format.foreground());
    style.background = colorOf(format.background());
    return style;
}

// Sets only what differs from the defaults, so properties the style leaves off still come from the
// document's default font. The point size is always set: 25 half-points give 12.5 pt.
QTextCharFormat charFormat(const CharacterStyle &style)
{
    QTextCharFormat format;
    if (!style.family.isEmpty())
        format.setFontFamilies(QStringList { style.family });
    format.setFontPointSize(style.halfPoints / 2.0);
    if (style.bold)
        format.setFontWeight(QFont::Bold);
    if (style.italic)
        format.setFontItalic(true);
    if (style.underline)
        format.setFontUnderline(true);
    if (style.strikeOut)
        format.setFontStrikeOut(true);
    if (style.vertical == Vertical::Super)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (style.vertical == Vertical::Sub)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (style.foreground)
        format.setForeground(QColor::fromRgb(*style.foreground));
    if (style.background)
        format.setBackground(QColor::fromRgb(*style.background));
    return format;
}

// Only the horizontal bits count, tested Justify first, then center, then right. Anything else
// stays Left.
ParagraphStyle paragraphStyle(const QTextBlockFormat &format, const QTextDocument &document)
{
    ParagraphStyle style;
    const Qt::Alignment horizontal = format.alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignJustify)
        style.alignment = Alignment::Justify;
    else if (horizontal & Qt::AlignHCenter)
        style.alignment = Alignment::Center;
    else if (horizontal & Qt::AlignRight)
        style.alignment = Alignment::Right;
    // The block's indent level adds the document's indent width per level: a 10 pt margin with
    // indent 2 and width 40 gives 90 pt, that is 1800 twips.
    style.leftIndent = twips(format.leftMargin() + format.indent() * document.indentWidth());
    style.rightIndent = twips(format.rightMargin());
    style.firstLineIndent = twips(format.textIndent());
    // Space before and after is never negative, matching the reader's \sb and \sa handling.
    style.spaceBefore = std::max(0, twips(format.topMargin()));
    style.spaceAfter = std::max(0, twips(format.bottomMargin()));
    const qreal height = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // A proportional height is a percentage. 100% (after rounding) stays Single. Any other is
        // stored in 240ths of a line, so 150% gives 360; heights above 10000% are cut to 10000%
        // first.
        if (height > 0 && std::lround(height) != 100) {
            style.lineRule = LineRule::Multiple;
            style.lineSpacing = clampTwips(std::llround(std::min(height, 10000.0) * 2.4));
        }
        break;
    case QTextBlockFormat::FixedHeight:
        if (height > 0) {
            style.lineRule = LineRule::Exactly;
            style.lineSpacing = twips(height);
        }
        break;
    case QTextBlockFormat::MinimumHeight:
        if (height > 0) {
            style.lineRule = LineRule::AtLeast;
            style.lineSpacing = twips(height);
        }
        break;
    default:
        break;
    }
    // A rule that ends with zero spacing falls back to Single, so blockFormat writes no line
    // height for it.
    if (style.lineSpacing == 0)
        style.lineRule = LineRule::Single;
    // Keeps at most maxTabStops stops, with positions taken as points and held at 0 or more, in
    // the order the format gives them.
    const QList<QTextOption::Tab> tabs = format.tabPositions();
    for (const QTextOption::Tab &tab : tabs) {
        if (style.tabs.size() == maxTabStops)
            break;
        style.tabs.append({ std::max(0, twips(tab.position)), tab.type });
    }
    return style;
}

// Reverses paragraphStyle; zero lengths leave the property unset. A Multiple spacing of 360
// becomes a proportional height of 150.
QTextBlockFormat blockFormat(const ParagraphStyle &style)
{
    QTextBlockFormat format;
    switch (style.alignment) {
    case Alignment::Left:
        break;
    case Alignment::Center:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::Right:
        format.setAlignment(Qt::AlignRight);
        break;
    case Alignment::Justify:
        format.setAlignment(Qt::AlignJustify);
        break;
    }
    if (style.leftIndent)
        format.setLeftMargin(style.leftIndent / 20.0);
    if (style.rightIndent)
        format.setRightMargin(style.rightIndent / 20.0);
    if (style.firstLineIndent)
        format.setTextIndent(style.firstLineIndent / 20.0);
    if (style.spaceBefore)
        format.setTopMargin(style.spaceBefore / 20.0);
    if (style.spaceAfter)
        format.setBottomMargin(style.spaceAfter / 20.0);
    switch (style.lineRule) {
    case LineRule::Single:
        break;
    case LineRule::Multiple:
        format.setLineHeight(style.lineSpacing / 2.4, QTextBlockFormat::ProportionalHeight);
        break;
    case LineRule::AtLeast:
        format.setLineHeight(style.lineSpacing / 20.0, QTextBlockFormat::MinimumHeight);
        break;
    case LineRule::Exactly:
        format.setLineHeight(style.lineSpacing / 20.0, QTextBlockFormat::FixedHeight);
        break;
    }
    if (!style.tabs.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        // Decimal stops get '.' as their delimiter; every other tab type gets none.
        for (const TabStop &tab : style.tabs)
            tabs.append(QTextOption::Tab(
                tab.position / 20.0, tab.type, tab.type == QTextOption::DelimiterTab ? u'.' : QChar()));
        format.setTabPositions(tabs);
    }
    return format;
}

// The three bullet styles get fixed symbols; every other style uses the list's own item text, such
// as "1.". An empty marker gives an empty string with no tab.
QString listMarker(QTextList *list, const QTextBlock &block)
{
    QString marker;
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
        marker = QStringLiteral("\u2022");
        break;
    case QTextListFormat::ListCircle:
        marker = QStringLiteral("\u25e6");
        break;
    case QTextListFormat::ListSquare:
        marker = QStringLiteral("\u25aa");
        break;
    default:
        marker = list->itemText(block);
        break;
    }
    return marker.isEmpty() ? QString() : marker + u'\t';
}

// Tests the leading signature bytes of each format in turn. BMP needs more than 14 bytes and WebP
// more than 12, so that a four-byte tag at offset 8 exists before it is compared.
QString imageType(const QByteArray &data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (data.size() > 14 && data.startsWith("BM"))
        return QStringLiteral("bmp");
    if (data.startsWith(QByteArrayView("II*\0", 4)) || data.startsWith(QByteArrayView("MM\0*", 4)))
        return QStringLiteral("tiff");
    if (data.size() > 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return {};
}

// Rejects the package's text file name in any letter case, names that start with a dot, names with
// space at either end, names over 128 characters, and names with any character other than letters,
// digits, space, '-', '_', '.', '(' and ')'.
bool isWritableImageName(const QString &name)
{
    if (!RtfdPackage::isPlainFileName(name) || name.compare(RtfdPackage::textFileName, Qt::CaseInsensitive) == 0
        || name.startsWith(u'.') || name.trimmed() != name || name.size() > 128)
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.' || c == u'(' || c == u')'))
            return false;
    }
    return true;
}

// Drops C0 control characters and DEL. Cutting comes before trimming, so the result can be shorter
// than maxFontNameLength.
QString cleanFontName(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (QChar c : name) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            clean += c;
    }
    return clean.left(maxFontNameLength).trimmed();
}

// Control characters become '%' and two upper-case hex digits, so a tab becomes "%09".
QString escapedLinkTarget(const QString &href)
{
    QString out;
    out.reserve(href.size());
    for (QChar c : href) {
        if (c == u'"')
            out += QLatin1String("%22");
        else if (c == u'\\')
            out += QLatin1String("%5C");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out.left(maxLinkLength);
}

// Tokens are either quoted, running to the next quote (an unclosed quote takes the rest), or runs
// of non-space characters. An empty quoted token comes back as the two characters "" so that the
// loop below, which stops at an empty token, keeps going.
QString hyperlinkTarget(const QString &instruction)
{
    QStringView rest(instruction);
    auto nextToken = [&rest]() -> QString {
        rest = rest.trimmed();
        if (rest.isEmpty())
            return {};
        if (rest.front() == u'"') {
            const qsizetype end = rest.indexOf(u'"', 1);
            const QString token = rest.mid(1, end < 0 ? -1 : end - 1).toString();
            rest = end < 0 ? QStringView() : rest.mid(end + 1);
            return token.isEmpty() ? QStringLiteral("\"\"") : token;
        }
        qsizetype end = 0;
        while (end < rest.size() && !rest.at(end).isSpace())
            ++end;
        const QString token = rest.left(end).toString();
        rest = rest.mid(end);
        return token;
    };
    // The first token must be HYPERLINK in any letter case; any other field gives an empty target.
    if (nextToken().compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
        return {};
    QString url;
    QString anchor;
    // \l takes the next token as the anchor; \o, \t and \m consume their argument; any other
    // two-character switch is passed over alone. The first token left over is the URL, and later
    // ones are ignored.
    for (QString token = nextToken(); !token.isEmpty(); token = nextToken()) {
        if (token == QLatin1String("\"\""))
            continue;
        if (token.startsWith(u'\\') && token.size() == 2) {
            const QChar option = token.at(1).toLower();
            if (option == u'l')
                anchor = nextToken();
            else if (option == u'o' || option == u't' || option == u'm')
                nextToken();
            continue;
        }
        if (url.isEmpty())
            url = token;
    }
    // HYPERLINK "doc.html" \l "part" gives "doc.html#part". An anchor given as "" is not appended.
    if (!anchor.isEmpty() && anchor != QLatin1String("\"\""))
        url += u'#' + anchor;
    return url.left(maxLinkLength);
}

}
