// SPDX-License-Identifier: MIT
#include "platform/text/RtfDocumentBuilder.h"

#include "platform/text/TextLimits.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace RtfFormat {

size_t qHash(const ParagraphStyle &style, size_t seed = 0)
{
    // Every field is hashed, then each tab stop in order, so the same tabs in a different order
    // hash differently.
    size_t h = qHashMulti(seed, int(style.alignment), style.leftIndent, style.rightIndent, style.firstLineIndent,
        style.spaceBefore, style.spaceAfter, int(style.lineRule), style.lineSpacing);
    for (const TabStop &tab : style.tabs)
        h = qHashMulti(h, tab.position, int(tab.type));
    return h;
}

}

int RtfDocumentBuilder::addCharFormat(const QTextCharFormat &format)
{
    m_charFormats.append(format);
    return int(m_charFormats.size() - 1);
}

bool RtfDocumentBuilder::appendText(int charFormat, QStringView text)
{
    return append(charFormat, text);
}

bool RtfDocumentBuilder::appendText(int charFormat, QLatin1StringView text)
{
    return append(charFormat, text);
}

template <typename Text> bool RtfDocumentBuilder::append(int charFormat, Text text)
{
    // The running count includes this text before the limit is checked.
    m_units += text.size();
    if (m_units > TextLimits::maxTextUnits)
        return false;
    // Text that continues the last span in the same format is appended to it, so consecutive runs
    // in one format become one span. An image span is never extended.
    if (!m_paragraph.spans.isEmpty() && m_paragraph.spans.back().image < 0
        && m_paragraph.spans.back().style == charFormat)
        m_paragraph.spans.back().text += text;
    else
        m_paragraph.spans.append({ charFormat, text.toString(), -1 });
    return true;
}

bool RtfDocumentBuilder::endParagraph(const RtfFormat::ParagraphStyle &style, int charFormat)
{
    // A paragraph end counts as one text unit, like the separator it becomes in the document. No
    // paragraph can be added once maxParagraphs are held.
    if (++m_units > TextLimits::maxTextUnits || m_paragraphs.size() >= TextLimits::maxParagraphs)
        return false;
    m_paragraph.style = blockFormatIndex(style);
    m_paragraph.endStyle = charFormat;
    m_paragraphs.append(std::move(m_paragraph));
    // The current paragraph is reset after the move, so the next paragraph starts with no spans.
    m_paragraph = Paragraph();
    return true;
}

int RtfDocumentBuilder::blockFormatIndex(const RtfFormat::ParagraphStyle &style)
{
    // Equal styles share one block format; the format is built only the first time a style is
    // seen.
    auto found = m_blockFormatIndex.constFind(style);
    if (found != m_blockFormatIndex.cend())
        return *found;
    const int index = int(m_blockFormats.size());
    m_blockFormats.append(RtfFormat::blockFormat(style));
    m_blockFormatIndex.insert(style, index);
    return index;
}

bool RtfDocumentBuilder::appendImage(const Image &image)
{
    // An image takes one text unit, the single character it occupies in the document.
    if (++m_units > TextLimits::maxTextUnits)
        return false;
    m_images.append(image);
    m_paragraph.spans.append({ -1, QString(), int(m_images.size() - 1) });
    return true;
}

const QByteArray *RtfDocumentBuilder::imageFile(const QString &name) const
{
    const auto found = m_imageFiles.constFind(name);
    return found == m_imageFiles.cend() ? nullptr : &*found;
}

bool RtfDocumentBuilder::hasRoomForImage(qsizetype bytes) const
{
    // Both the number of files and their total bytes are checked, against the package limit.
    return m_imageFiles.size() < TextLimits::maxImages && m_imageBytes + bytes <= TextLimits::maxPackageBytes;
}

QString RtfDocumentBuilder::addImageFile(const QString &preferred, const QByteArray &bytes, const QString &type)
{
    // With preferred "a.png": if the name is free, the bytes are stored under it. If the same
    // bytes are already stored there, the name is reused without adding bytes. If different bytes
    // are stored there, a generated name is used.
    if (!preferred.isEmpty()) {
        const auto existing = m_imageFiles.constFind(preferred);
        if (existing != m_imageFiles.cend() && *existing == bytes)
            return preferred;
        if (existing == m_imageFiles.cend()) {
            m_imageFiles.insert(preferred, bytes);
            m_imageBytes += bytes.size();
            return preferred;
        }
    }
    QString name;
    // The counter only ever grows and skips names already taken. With "image-1.png" taken, the
    // next name becomes "image-2.png".
    do
        name = QStringLiteral("image-%1.%2").arg(++m_generatedImages).arg(type);
    while (m_imageFiles.contains(name));
    m_imageFiles.insert(name, bytes);
    m_imageBytes += bytes.size();
    return name;
}

void RtfDocumentBuilder::apply(QTextDocument *document) const
{
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    // Resources are added before any text, so each image format inserted below finds its bytes by
    // name.
    for (auto it = m_imageFiles.cbegin(); it != m_imageFiles.cend(); ++it)
        document->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < m_paragraphs.size(); ++i) {
        const Paragraph &paragraph = m_paragraphs.at(i);
        // A cleared document already holds one empty block. The first paragraph takes its formats
        // instead of inserting a new block, which would leave an empty first line.
        if (i == 0) {
            cursor.setBlockFormat(m_blockFormats.at(paragraph.style));
            cursor.setBlockCharFormat(m_charFormats.at(paragraph.endStyle));
        } else {
            cursor.insertBlock(m_blockFormats.at(paragraph.style), m_charFormats.at(paragraph.endStyle));
        }
        for (const Span &span : paragraph.spans) {
            if (span.image < 0) {
                cursor.insertText(span.text, m_charFormats.at(span.style));
                continue;
            }
            const Image &image = m_images.at(span.image);
            QTextImageFormat format;
            format.setName(image.name);
            if (image.width > 0 && image.height > 0) {
                // Twips become points: 1440 twips gives 72. The size is set only when both
                // dimensions are known.
                format.setWidth(image.width / 20.0);
                format.setHeight(image.height / 20.0);
            }
            if (!image.link.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorHref(image.link);
            }
            cursor.insertImage(format);
        }
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
}
