// SPDX-License-Identifier: MIT
#include "platform/text/RtfWriter.h"

#include "platform/Parallel.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfFormat.h"
#include "platform/text/TextDocument.h"
#include "platform/text/TextLimits.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <charconv>
#include <cstring>

namespace {
// An append-only byte buffer that grows geometrically: QByteArray's own appends reallocate far
// too often when an entry's text runs to megabytes.
class Output
{
public:
    // Allocates at least 4096 bytes at the start, and more when the caller's estimate is larger.
    // m_bytes.size() is the room allocated so far, and m_size is how much of it holds output.
    explicit Output(qsizetype expected) { m_bytes.resize(std::max<qsizetype>(expected, 4096)); }

    void append(char c)
    {
        // Grows the buffer first if needed, so the write below always lands inside the array.
        reserve(1);
        m_bytes.data()[m_size++] = c;
    }
    void append(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return; // an empty view may have no data pointer at all
        reserve(bytes.size());
        std::memcpy(m_bytes.data() + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    void append(const char *text) { append(QByteArrayView(text, qsizetype(std::strlen(text)))); }
    void appendNumber(qint64 value)
    {
        char digits[24];
        // The 24 bytes hold any qint64, which needs at most 20 characters with its sign, so the
        // error result is never set here.
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        Q_UNUSED(error);
        append(QByteArrayView(digits, end - digits));
    }
    void appendNumber(const char *word, qint64 value)
    {
        append(word);
        appendNumber(value);
    }
    qsizetype size() const { return m_size; }
    // Room for total bytes in all, so that appending up to them never moves the buffer.
    void expect(qsizetype total)
    {
        // Only ever grows. A smaller total leaves the buffer as it is, because it already has
        // room.
        if (total > m_bytes.size()) {
            m_bytes.reserve(total); // exactly: resize() alone would round the allocation up
            m_bytes.resize(total);
        }
    }

    // The bytes with prefix in front, moved within the buffer rather than copied to a new one, with
    // room for spare more bytes after them.
    QByteArray takeWithPrefix(QByteArrayView prefix, qsizetype spare = 0)
    {
        // One reserve call covers both the prefix and the spare bytes, so the shift below has room
        // and later appends by the caller need not reallocate. With a 10-byte body and a 4-byte
        // prefix, the body moves to bytes 4 to 13 and the prefix fills bytes 0 to 3.
        reserve(prefix.size() + spare);
        char *data = m_bytes.data();
        if (!prefix.isEmpty()) {
            std::memmove(data + prefix.size(), data, m_size);
            std::memcpy(data, prefix.data(), prefix.size());
        }
        // Cuts the array down to the bytes actually written. The Output is then emptied and hands
        // its array over by move.
        m_bytes.resize(m_size + prefix.size());
        m_size = 0;
        return std::move(m_bytes);
    }

private:
    void reserve(qsizetype more)
    {
        // Doubles the buffer, or grows it to exactly what is needed when doubling is not enough. A
        // 4096-byte buffer asked for 10000 more bytes goes straight to the needed size rather than
        // 8192.
        if (m_size + more > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + more));
    }

    QByteArray m_bytes;
    qsizetype m_size = 0;
};

// Text of a group that is not body text (font names, image names, link targets): ASCII as is,
// the rest as \uN; control characters are dropped, as the reader drops them there.
template <typename Out> void appendEscaped(Out &out, QStringView text, bool isFontName = false)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Drops tabs, newlines and other control characters without writing anything.
        if (u < 0x20) {
            continue;
        } else if (u == '\\' || u == '{' || u == '}') {
            out.append('\\');
            out.append(char(u));
        } else if (isFontName && u == ';') {
            // A semicolon ends a font-table entry, so inside a font name it is written as a hex
            // escape instead.
            out.append("\\'3b");
        } else if (u < 0x7f) {
            out.append(char(u));
        } else {
            out.append("\\u");
            out.appendNumber(qint16(u));
            out.append('?');
        }
    }
}

class Writer
{
public:
    Writer(const QTextDocument &document, QList<RtfdPackage::File> *images)
        : m_document(document)
        , m_images(images)
    { }

    std::optional<QByteArray> run()
    {
        // characterCount includes the document's final paragraph separator, hence the +1.
        if (m_document.characterCount() > TextLimits::maxTextUnits + 1
            || m_document.blockCount() > TextLimits::maxParagraphs)
            return std::nullopt;
        // Must run before the blocks are written, because imageFile looks up the PNG bytes that
        // encodeImages stores in m_encoded.
        if (m_images)
            encodeImages();
        bool first = true;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            // Paragraph ends go between blocks only; finish() closes the last paragraph with the
            // group brace.
            if (!first)
                m_body.append(paragraphEnd);
            first = false;
            // Counts one paragraph end for every block, the last one included, as the reader does.
            ++m_units;
            writeBlock(block);
        }
        return finish();
    }

    // The document as setPlainText(text) fills it: every paragraph in the first block's formats.
    std::optional<QByteArray> runPlain(const RtfWriter::TextPieces &pieces)
    {
        m_plain = true;
        qsizetype units = 0;
        qsizetype paragraphs = 1;
        qsizetype characterBytes = 0;
        // First of two passes over the pieces, so pieces must give the same text each time it is
        // called. This pass only counts: UTF-16 units, paragraphs (one more than the number of
        // newlines) and the exact body bytes the text will take.
        pieces([&](QStringView piece) {
            units += piece.size();
            for (QChar c : piece) {
                if (c == u'\n')
                    ++paragraphs;
                else
                    characterBytes += textBytes(c);
            }
        });
        if (units > TextLimits::maxTextUnits || paragraphs > TextLimits::maxParagraphs)
            return std::nullopt;
        const QTextBlock block = m_document.begin();
        const RtfFormat::ParagraphStyle paragraph = RtfFormat::paragraphStyle(block.blockFormat(), m_document);
        const RtfFormat::CharacterStyle character = RtfFormat::characterStyle(block.charFormat(), m_document);
        // The exact size of the body, then of the header at most, so that the buffer never grows.
        Output opening(64);
        // Writes the paragraph and character codes once into a scratch buffer, only to measure
        // their length. m_hasStyle is then cleared so that the real switchTo below writes them
        // again.
        std::swap(opening, m_body);
        writeParagraph(paragraph);
        const qsizetype paragraphBytes = m_body.size();
        switchTo(character);
        const qsizetype styleBytes = m_body.size() - paragraphBytes;
        m_hasStyle = false;
        std::swap(opening, m_body);
        // The style codes are written only once, because every later switchTo call sees the same
        // style and returns early. The paragraph codes are written again after each paragraph end.
        // For "ab\nc" this comes to 3 + styleBytes + paragraphBytes + (5 + paragraphBytes).
        const qsizetype bytes = characterBytes + styleBytes + paragraphBytes
            + (paragraphs - 1) * (qsizetype(std::strlen(paragraphEnd)) + paragraphBytes);
        // The extra 1 is for finish()'s closing brace. The header bytes are included because
        // finish() moves the header in front of the body inside this same buffer.
        m_body.expect(bytes + 1 + headerBytes(character.family));
        writeParagraph(paragraph);
        switchTo(character);
        pieces([&](QStringView piece) {
            qsizetype start = 0;
            // Each newline ends a paragraph and starts the next one with the same codes. Text
            // after the last newline continues into the next piece, so a piece boundary never
            // splits a paragraph.
            for (qsizetype end = piece.indexOf(u'\n'); end >= 0; end = piece.indexOf(u'\n', start)) {
                appendText(piece.sliced(start, end - start));
                ++m_units;
                m_body.append(paragraphEnd);
                writeParagraph(paragraph);
                switchTo(character);
                start = end + 1;
            }
            appendText(piece.sliced(start));
        });
        // Counts the paragraph end of the last paragraph, which has no newline of its own.
        ++m_units;
        return finish();
    }

private:
    static constexpr const char *paragraphEnd = "\\par\n";

    // What appendText writes for c.
    static qsizetype textBytes(QChar c)
    {
        const ushort u = c.unicode();
        // This must stay in step with appendText branch by branch; otherwise the body size
        // computed in runPlain is wrong.
        if (u >= 0x20 && u < 0x7f)
            return u == '\\' || u == '{' || u == '}' ? 2 : 1;
        if (u == '\t')
            return 5;
        if (u == 0x2028)
            return 6;
        if (RtfFormat::isReservedCharacter(c))
            return 0;
        char digits[8];
        return 3 + (std::to_chars(digits, digits + sizeof digits, qint16(u)).ptr - digits);
    }

    // The most the header takes with one font and no colours, spare for the package included.
    static qsizetype headerBytes(const QString &family) { return 256 + family.size() * 9; }

    std::optional<QByteArray> finish()
    {
        // Checked after the whole body is written, because the units, file bytes and image count
        // are only complete then.
        if (m_units > TextLimits::maxTextUnits || m_fileBytes > TextLimits::maxPackageBytes
            || m_files.size() > TextLimits::maxImages)
            return std::nullopt;
        // Closes the group opened by the "{\rtf1" header.
        m_body.append('}');
        Output header(1024);
        header.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl");
        for (int i = 0; i < m_fonts.size(); ++i) {
            header.appendNumber("{\\f", i);
            header.append("\\fnil\\fcharset0 ");
            appendEscaped(header, m_fonts.at(i), true);
            header.append(";}");
        }
        header.append("}\n");
        if (!m_colors.isEmpty()) {
            // The table starts with an empty entry, so colour index 0 means the default colour.
            // This is why colorIndex numbers colours from 1.
            header.append("{\\colortbl;");
            for (QRgb rgb : std::as_const(m_colors)) {
                header.appendNumber("\\red", qRed(rgb));
                header.appendNumber("\\green", qGreen(rgb));
                header.appendNumber("\\blue", qBlue(rgb));
                header.append(';');
            }
            header.append("}\n");
        }
        // The limit applies to the whole output, header and body together.
        if (m_body.size() + header.size() > TextLimits::maxRtfBytes)
            return std::nullopt;
        if (m_images) {
            // m_files is a map, so the files reach the caller sorted by name.
            for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
                m_images->append({ it.key(), it.value() });
        }
        QByteArray headerBytes = header.takeWithPrefix({});
        // Room for the images after the text, so that packing them does not copy the text again.
        const qsizetype spare = m_images || m_plain ? m_fileBytes + m_files.size() * 300 + 64 : 0;
        // Moves the header in front of the body inside the body's buffer, so the text is not
        // copied to a new array.
        return m_body.takeWithPrefix(headerBytes, spare);
    }

private:
    int fontIndex(const QString &family)
    {
        auto it = m_fontIndex.constFind(family);
        if (it != m_fontIndex.cend())
            return *it;
        m_fonts.append(family);
        // Indexes start at 0 and follow the order in which fonts are first used, matching the \fN
        // numbers in the font table.
        return *m_fontIndex.insert(family, int(m_fonts.size() - 1));
    }

    int colorIndex(QRgb rgb)
    {
        auto it = m_colorIndex.constFind(rgb);
        if (it != m_colorIndex.cend())
            return *it;
        m_colors.append(rgb);
        // Numbered from 1, after the colour table's empty entry 0. The first colour used is \cf1.
        return *m_colorIndex.insert(rgb, int(m_colors.size()));
    }

    void writeParagraph(const RtfFormat::ParagraphStyle &style)
    {
        // \pard resets all paragraph properties, so every paragraph states its own in full.
        // Properties left at zero or at their default are not written.
        m_body.append("\\pard");
        switch (style.alignment) {
        case RtfFormat::Alignment::Left:
            break;
        case RtfFormat::Alignment::Center:
            m_body.append("\\qc");
            break;
        case RtfFormat::Alignment::Right:
            m_body.append("\\qr");
            break;
        case RtfFormat::Alignment::Justify:
            m_body.append("\\qj");
            break;
        }
        if (style.leftIndent)
            m_body.appendNumber("\\li", style.leftIndent);
        if (style.rightIndent)
            m_body.appendNumber("\\ri", style.rightIndent);
        if (style.firstLineIndent)
            m_body.appendNumber("\\fi", style.firstLineIndent);
        if (style.spaceBefore)
            m_body.appendNumber("\\sb", style.spaceBefore);
        if (style.spaceAfter)
            m_body.appendNumber("\\sa", style.spaceAfter);
        switch (style.lineRule) {
        case RtfFormat::LineRule::Single:
            break;
        case RtfFormat::LineRule::Multiple:
            m_body.appendNumber("\\sl", style.lineSpacing);
            m_body.append("\\slmult1");
            break;
        case RtfFormat::LineRule::AtLeast:
            m_body.appendNumber("\\sl", style.lineSpacing);
            m_body.append("\\slmult0");
            break;
        case RtfFormat::LineRule::Exactly:
            // A negative \sl value means exact line spacing, so the sign is flipped here.
            m_body.appendNumber("\\sl", -style.lineSpacing);
            m_body.append("\\slmult0");
            break;
        }
        for (const RtfFormat::TabStop &tab : style.tabs) {
            switch (tab.type) {
            case QTextOption::LeftTab:
                break;
            case QTextOption::RightTab:
                m_body.append("\\tqr");
                break;
            case QTextOption::CenterTab:
                m_body.append("\\tqc");
                break;
            case QTextOption::DelimiterTab:
                m_body.append("\\tqdec");
                break;
            }
            // The tab type word comes before its \tx position. Left tabs need no type word.
            m_body.appendNumber("\\tx", tab.position);
        }
        // The space ends the last control word, so text that follows is not read as part of it.
        m_body.append(' ');
    }

    void switchTo(const RtfFormat::CharacterStyle &style)
    {
        // Repeated runs in the same style write nothing. This is what lets runPlain count the
        // style codes only once.
        if (m_hasStyle && style == m_style)
            return;
        m_hasStyle = true;
        m_style = style;
        // \plain clears every character property, so only the properties that are set need to be
        // written after it.
        m_body.appendNumber("\\plain\\f", fontIndex(style.family));
        m_body.appendNumber("\\fs", style.halfPoints);
        if (style.bold)
            m_body.append("\\b");
        if (style.italic)
            m_body.append("\\i");
        if (style.underline)
            m_body.append("\\ul");
        if (style.strikeOut)
            m_body.append("\\strike");
        if (style.vertical == RtfFormat::Vertical::Super)
            m_body.append("\\super");
        else if (style.vertical == RtfFormat::Vertical::Sub)
            m_body.append("\\sub");
        if (style.foreground)
            m_body.appendNumber("\\cf", colorIndex(*style.foreground));
        if (style.background)
            m_body.appendNumber("\\cb", colorIndex(*style.background));
        m_body.append(' ');
    }

    void appendText(QStringView text)
    {
        // Counts every UTF-16 unit, including reserved characters that are then dropped from the
        // output.
        m_units += text.size();
        for (QChar c : text) {
            const ushort u = c.unicode();
            if (u >= 0x20 && u < 0x7f) {
                if (u == '\\' || u == '{' || u == '}')
                    m_body.append('\\');
                m_body.append(char(u));
            } else if (u == '\t') {
                m_body.append("\\tab ");
            } else if (u == 0x2028) {
                m_body.append("\\line ");
            } else if (RtfFormat::isReservedCharacter(c)) {
                continue;
            } else {
                m_body.append("\\u");
                m_body.appendNumber(qint16(u));
                m_body.append('?');
            }
        }
    }

    // PNG bytes for every image resource the text shows that the document holds as an image
    // rather than as encoded bytes: kept ones for images unchanged since the last write, the
    // others encoded side by side.
    void encodeImages()
    {
        struct Pending
        {
            QString name;
            QImage image;
            bool keep = false; // an image resource, not a converted pixmap
            QByteArray png;
        };
        // Only a TextDocument keeps PNGs from earlier writes, stored under each QImage's cacheKey.
        // With any other document every image is encoded again.
        const auto *textDocument = qobject_cast<const TextDocument *>(&m_document);
        const QHash<qint64, QByteArray> known
            = textDocument ? textDocument->encodedImages() : QHash<qint64, QByteArray>();
        QHash<qint64, QByteArray> kept;
        QList<Pending> pending;
        QSet<QString> seen;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                const QString name = format.toImageFormat().name();
                // Each resource name is handled only once, however often the text shows it.
                if (seen.contains(name))
                    continue;
                seen.insert(name);
                const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(name));
                if (resource.typeId() == QMetaType::QImage) {
                    const QImage image = resource.value<QImage>();
                    // An unchanged QImage keeps its cacheKey, so its earlier PNG is reused without
                    // encoding it again.
                    if (const auto png = known.constFind(image.cacheKey()); png != known.cend()) {
                        m_encoded.insert(name, *png);
                        kept.insert(image.cacheKey(), *png);
                    } else {
                        pending.append({ name, image, true, {} });
                    }
                } else if (resource.typeId() == QMetaType::QPixmap) {
                    // Pixmaps live on this thread only: converted here, encoded like images.
                    pending.append({ name, resource.value<QPixmap>().toImage(), false, {} });
                }
            }
        }
        // Encodes all pending images in parallel. Null images are left with empty PNG bytes, so
        // imageFile later finds no type for them and leaves them out.
        Parallel::forEachIndex(pending.size(), [&pending](qsizetype index) {
            Pending &item = pending[index];
            if (item.image.isNull())
                return;
            item.png = RichText::pngData(item.image);
        });
        // Every pending name goes into m_encoded. Only non-empty PNGs of QImage resources are
        // handed back to the document's cache, since converted pixmaps are not image resources.
        for (const Pending &item : std::as_const(pending)) {
            m_encoded.insert(item.name, item.png);
            if (item.keep && !item.png.isEmpty())
                kept.insert(item.image.cacheKey(), item.png);
        }
        if (textDocument)
            textDocument->keepEncodedImages(std::move(kept));
    }

    // The file name an image is written under; empty when the document holds no data for it.
    QString imageFile(const QString &resourceName)
    {
        // Results are cached per resource name, including the empty name for images left out, so
        // repeated images reuse the first decision.
        auto known = m_imageNames.constFind(resourceName);
        if (known != m_imageNames.cend())
            return *known;
        QByteArray data;
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(resourceName));
        if (resource.typeId() == QMetaType::QByteArray) {
            data = resource.toByteArray();
        } else if (resource.typeId() == QMetaType::QImage || resource.typeId() == QMetaType::QPixmap) {
            data = m_encoded.value(resourceName);
        }
        // Data that is too large, or of a type RtfFormat does not recognise, gives an empty type,
        // and the image is then left out.
        const QString type = data.size() <= TextLimits::maxImageBytes ? RtfFormat::imageType(data) : QString();
        QString name;
        if (!type.isEmpty()) {
            if (RtfFormat::isWritableImageName(resourceName) && !m_files.contains(resourceName))
                name = resourceName;
            // Uses the resource name when it is writable and not yet taken. Otherwise it generates
            // image-1.png, image-2.png and so on, skipping any name already in the package.
            while (name.isEmpty() || m_files.contains(name))
                name = QStringLiteral("image-%1.%2").arg(++m_generated).arg(type);
            m_files.insert(name, data);
            // Added up so that finish() can reject packages over the byte limit.
            m_fileBytes += data.size();
        }
        m_imageNames.insert(resourceName, name);
        return name;
    }

    void writeImage(const QTextImageFormat &format)
    {
        // Without a package to receive files, images are left out of the RTF.
        if (!m_images)
            return;
        const QString name = imageFile(format.name());
        if (name.isEmpty())
            return;
        // Each image counts as one unit, as the reader counts it.
        ++m_units;
        m_body.append("{{\\NeXTGraphic ");
        appendEscaped(m_body, name);
        const int width = RtfFormat::twips(format.width());
        const int height = RtfFormat::twips(format.height());
        if (width > 0 && height > 0) {
            // Width and height are written only when both are positive.
            m_body.appendNumber(" \\width", width);
            m_body.appendNumber(" \\height", height);
        }
        m_body.append("}\\uc0\\u65532 }");
    }

    void openLink(const QString &href)
    {
        // A HYPERLINK field: the target goes in fldinst, and the visible text follows in fldrslt
        // until closeLink.
        m_body.append("{\\field{\\*\\fldinst{HYPERLINK \"");
        appendEscaped(m_body, RtfFormat::escapedLinkTarget(href));
        m_body.append("\"}}{\\fldrslt ");
        // Saves the style in effect before the link group opens.
        m_styleBeforeLink = m_style;
        m_hadStyleBeforeLink = m_hasStyle;
    }

    void closeLink()
    {
        m_body.append("}}");
        // Formatting set inside the closed groups no longer applies, so the style from before the
        // link is put back. The next switchTo then writes codes again whenever the text's style
        // differs from it.
        m_style = m_styleBeforeLink;
        m_hasStyle = m_hadStyleBeforeLink;
    }

    void writeBlock(const QTextBlock &block)
    {
        RtfFormat::ParagraphStyle paragraph = RtfFormat::paragraphStyle(block.blockFormat(), m_document);
        QString marker;
        if (QTextList *list = block.textList()) {
            marker = RtfFormat::listMarker(list, block);
            // List indentation is not part of the block format here, so it is added to the left
            // indent in twips.
            paragraph.leftIndent += RtfFormat::twips(list->format().indent() * m_document.indentWidth());
        }
        writeParagraph(paragraph);
        if (!marker.isEmpty()) {
            // The list marker is written as plain text in the block's character format.
            switchTo(RtfFormat::characterStyle(block.charFormat(), m_document));
            appendText(marker);
        }
        if (block.length() <= 1) {
            // An empty block holds only its separator. It still gets the block's character codes,
            // so the empty paragraph keeps its font and size.
            switchTo(RtfFormat::characterStyle(block.charFormat(), m_document));
            return;
        }
        QString link;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // A link opens or closes only where the anchor target changes, so adjacent fragments
            // with the same target share one field.
            if (href != link) {
                if (!link.isEmpty())
                    closeLink();
                if (!href.isEmpty())
                    openLink(href);
                link = href;
            }
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // One fragment can hold several identical images in a row; each object replacement
                // character writes one of them.
                for (QChar c : fragment.text()) {
                    if (c == QChar::ObjectReplacementCharacter)
                        writeImage(image);
                }
                continue;
            }
            switchTo(RtfFormat::characterStyle(format, m_document));
            appendText(fragment.text());
        }
        if (!link.isEmpty())
            closeLink();
    }

    const QTextDocument &m_document;
    QList<RtfdPackage::File> *m_images;
    // Starts with room for the document's text plus 1024 bytes.
    Output m_body { qsizetype(m_document.characterCount()) + 1024 };
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
    RtfFormat::CharacterStyle m_style;
    // False until the first switchTo, and again after the runPlain measurement, so that the next
    // style is always written.
    bool m_hasStyle = false;
    RtfFormat::CharacterStyle m_styleBeforeLink;
    bool m_hadStyleBeforeLink = false;
    QHash<QString, QString> m_imageNames; // resource name -> file name ("" = left out)
    QHash<QString, QByteArray> m_encoded; // resource name -> PNG bytes of an image resource
    // Package file name -> file bytes. Sorted by name, which sets the order in which finish()
    // hands the files out.
    QMap<QString, QByteArray> m_files;
    // Counter for generated image names; it only increases, so the same generated name is never
    // used twice.
    int m_generated = 0;
    qsizetype m_units = 0; // as the reader counts them: characters, images and paragraph ends
    qsizetype m_fileBytes = 0;
    bool m_plain = false;
};

}

std::optional<QByteArray> RtfWriter::write(const QTextDocument &document, QList<RtfdPackage::File> *images)
{
    // With images null, pictures are left out and only the text is written.
    return Writer(document, images).run();
}

std::optional<QByteArray> RtfWriter::writePlainText(QStringView text, const QFont &defaultFont)
{
    // The first block of a fresh TextDocument with this default font gives the formats that every
    // paragraph of the plain text is written in.
    TextDocument style;
    style.setDefaultFont(defaultFont);
    // Passes the whole text as one piece, once each time runPlain asks for the pieces, which it
    // does twice.
    return Writer(style, nullptr).runPlain([text](const std::function<void(QStringView)> &take) { take(text); });
}

std::optional<QByteArray> RtfWriter::writePlainText(const TextPieces &pieces, const QFont &defaultFont)
{
    TextDocument style;
    style.setDefaultFont(defaultFont);
    // pieces is called twice by runPlain and must give the same text both times.
    return Writer(style, nullptr).runPlain(pieces);
}
