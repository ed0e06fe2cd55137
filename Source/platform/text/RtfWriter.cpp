// SPDX-License-Identifier: MIT
#include "platform/text/RtfWriter.h"

#include "platform/text/RtfFormat.h"
#include "platform/text/TextLimits.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

namespace {

void appendNumber(QByteArray &out, const char *word, int value)
{
    out.append(word);
    out.append(QByteArray::number(value));
}

// Text of a group that is not body text (font names, image names): ASCII as is, the rest as \uN.
void appendEscaped(QByteArray &out, QStringView text, bool isFontName = false)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out.append('\\');
            out.append(char(u));
        } else if (u == '\t') {
            out.append("\\tab ");
        } else if (u == 0x2028) {
            out.append("\\line ");
        } else if (isFontName && u == ';') {
            out.append("\\'3b");
        } else if (u >= 0x20 && u < 0x7f) {
            out.append(char(u));
        } else {
            out.append("\\u");
            out.append(QByteArray::number(int(qint16(u))));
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
        if (m_document.characterCount() > TextLimits::maxTextUnits + 1
            || m_document.blockCount() > TextLimits::maxParagraphs)
            return std::nullopt;
        m_body.reserve(m_document.characterCount() + 1024);
        bool first = true;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            if (!first)
                m_body.append("\\par\n");
            first = false;
            ++m_units;
            writeBlock(block);
        }
        if (m_units > TextLimits::maxTextUnits || m_fileBytes > TextLimits::maxPackageBytes
            || m_files.size() > TextLimits::maxImages || m_body.size() > TextLimits::maxRtfBytes - 65536)
            return std::nullopt;
        QByteArray out;
        out.reserve(m_body.size() + 512);
        out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl");
        for (int i = 0; i < m_fonts.size(); ++i) {
            appendNumber(out, "{\\f", i);
            out.append("\\fnil\\fcharset0 ");
            appendEscaped(out, m_fonts.at(i), true);
            out.append(";}");
        }
        out.append("}\n");
        if (!m_colors.isEmpty()) {
            out.append("{\\colortbl;");
            for (QRgb rgb : std::as_const(m_colors)) {
                appendNumber(out, "\\red", qRed(rgb));
                appendNumber(out, "\\green", qGreen(rgb));
                appendNumber(out, "\\blue", qBlue(rgb));
                out.append(';');
            }
            out.append("}\n");
        }
        out.append(m_body);
        out.append('}');
        if (out.size() > TextLimits::maxRtfBytes)
            return std::nullopt;
        if (m_images) {
            for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
                m_images->append({ it.key(), it.value() });
        }
        return out;
    }

private:
    int fontIndex(const QString &family)
    {
        auto it = m_fontIndex.constFind(family);
        if (it != m_fontIndex.cend())
            return *it;
        m_fonts.append(family);
        return *m_fontIndex.insert(family, int(m_fonts.size() - 1));
    }

    int colorIndex(QRgb rgb)
    {
        auto it = m_colorIndex.constFind(rgb);
        if (it != m_colorIndex.cend())
            return *it;
        m_colors.append(rgb);
        return *m_colorIndex.insert(rgb, int(m_colors.size()));
    }

    void writeParagraph(const RtfFormat::ParagraphStyle &style)
    {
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
            appendNumber(m_body, "\\li", style.leftIndent);
        if (style.rightIndent)
            appendNumber(m_body, "\\ri", style.rightIndent);
        if (style.firstLineIndent)
            appendNumber(m_body, "\\fi", style.firstLineIndent);
        if (style.spaceBefore)
            appendNumber(m_body, "\\sb", style.spaceBefore);
        if (style.spaceAfter)
            appendNumber(m_body, "\\sa", style.spaceAfter);
        switch (style.lineRule) {
        case RtfFormat::LineRule::Single:
            break;
        case RtfFormat::LineRule::Multiple:
            appendNumber(m_body, "\\sl", style.lineSpacing);
            m_body.append("\\slmult1");
            break;
        case RtfFormat::LineRule::AtLeast:
            appendNumber(m_body, "\\sl", style.lineSpacing);
            m_body.append("\\slmult0");
            break;
        case RtfFormat::LineRule::Exactly:
            appendNumber(m_body, "\\sl", -style.lineSpacing);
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
            appendNumber(m_body, "\\tx", tab.position);
        }
        m_body.append(' ');
    }

    void switchTo(const RtfFormat::CharacterStyle &style)
    {
        if (m_hasStyle && style == m_style)
            return;
        m_hasStyle = true;
        m_style = style;
        appendNumber(m_body, "\\plain\\f", fontIndex(style.family));
        appendNumber(m_body, "\\fs", style.halfPoints);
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
            appendNumber(m_body, "\\cf", colorIndex(*style.foreground));
        if (style.background)
            appendNumber(m_body, "\\cb", colorIndex(*style.background));
        m_body.append(' ');
    }

    void appendText(QStringView text)
    {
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
                m_body.append(QByteArray::number(int(qint16(u))));
                m_body.append('?');
            }
        }
    }

    // The file name an image is written under; empty when the document holds no data for it.
    QString imageFile(const QString &resourceName)
    {
        auto known = m_imageNames.constFind(resourceName);
        if (known != m_imageNames.cend())
            return *known;
        QByteArray data;
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(resourceName));
        if (resource.typeId() == QMetaType::QByteArray) {
            data = resource.toByteArray();
        } else if (resource.typeId() == QMetaType::QImage || resource.typeId() == QMetaType::QPixmap) {
            const QImage image = resource.typeId() == QMetaType::QImage ? resource.value<QImage>()
                                                                        : resource.value<QPixmap>().toImage();
            if (!image.isNull()) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
            }
        }
        const QString type = data.size() <= TextLimits::maxImageBytes ? RtfFormat::imageType(data) : QString();
        QString name;
        if (!type.isEmpty()) {
            if (RtfFormat::isWritableImageName(resourceName) && !m_files.contains(resourceName))
                name = resourceName;
            while (name.isEmpty() || m_files.contains(name))
                name = QStringLiteral("image-%1.%2").arg(++m_generated).arg(type);
            m_files.insert(name, data);
            m_fileBytes += data.size();
        }
        m_imageNames.insert(resourceName, name);
        return name;
    }

    void writeImage(const QTextImageFormat &format)
    {
        if (!m_images)
            return;
        const QString name = imageFile(format.name());
        if (name.isEmpty())
            return;
        ++m_units;
        m_body.append("{{\\NeXTGraphic ");
        appendEscaped(m_body, name);
        const int width = RtfFormat::twips(format.width());
        const int height = RtfFormat::twips(format.height());
        if (width > 0 && height > 0) {
            appendNumber(m_body, " \\width", width);
            appendNumber(m_body, " \\height", height);
        }
        m_body.append("}\\uc0\\u65532 }");
    }

    void openLink(const QString &href)
    {
        m_body.append("{\\field{\\*\\fldinst{HYPERLINK \"");
        appendEscaped(m_body, RtfFormat::escapedLinkTarget(href));
        m_body.append("\"}}{\\fldrslt ");
        m_styleBeforeLink = m_style;
        m_hadStyleBeforeLink = m_hasStyle;
    }

    void closeLink()
    {
        m_body.append("}}");
        m_style = m_styleBeforeLink;
        m_hasStyle = m_hadStyleBeforeLink;
    }

    void writeBlock(const QTextBlock &block)
    {
        RtfFormat::ParagraphStyle paragraph = RtfFormat::paragraphStyle(block.blockFormat(), m_document);
        QString marker;
        if (QTextList *list = block.textList()) {
            marker = RtfFormat::listMarker(list, block);
            paragraph.leftIndent += RtfFormat::twips(list->format().indent() * m_document.indentWidth());
        }
        writeParagraph(paragraph);
        if (!marker.isEmpty()) {
            switchTo(RtfFormat::characterStyle(block.charFormat(), m_document));
            appendText(marker);
        }
        if (block.length() <= 1) {
            switchTo(RtfFormat::characterStyle(block.charFormat(), m_document));
            return;
        }
        QString link;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            if (href != link) {
                if (!link.isEmpty())
                    closeLink();
                if (!href.isEmpty())
                    openLink(href);
                link = href;
            }
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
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
    QByteArray m_body;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
    RtfFormat::CharacterStyle m_style;
    bool m_hasStyle = false;
    RtfFormat::CharacterStyle m_styleBeforeLink;
    bool m_hadStyleBeforeLink = false;
    QHash<QString, QString> m_imageNames; // resource name -> file name ("" = left out)
    QMap<QString, QByteArray> m_files;
    int m_generated = 0;
    qsizetype m_units = 0; // as the reader counts them: characters, images and paragraph ends
    qsizetype m_fileBytes = 0;
};

}

std::optional<QByteArray> RtfWriter::write(const QTextDocument &document, QList<RtfdPackage::File> *images)
{
    return Writer(document, images).run();
}
