// SPDX-License-Identifier: MIT
#include "viewer/NotePrintout.h"

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "viewer/AttachedPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPagedPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <cmath>

namespace {

// How far inside a page's edges its text is clipped, in device pixels.
constexpr double PageEdgeInset = 0.5;
// Image sizes count in pixels of a 96-dpi screen; the layout scales them, and fixed line heights, to
// the device's resolution.
constexpr double ImageUnitsPerInch = 96.0;
// A hair of a device pixel: positions computed from the layout's 1/64-pixel grid.
constexpr double Hair = 1.0 / 128;

QTextTable *firstTable(QTextFrame *frame)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            return table;
        if (QTextTable *table = firstTable(child))
            return table;
    }
    return nullptr;
}

// The top of a block's first or last line in the document, in device pixels: a line moved to the
// next page lies below its block's position.
double lineTop(const QTextBlock &block, bool last)
{
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return layout ? layout->position().y() : 0;
    return layout->position().y() + layout->lineAt(last ? layout->lineCount() - 1 : 0).y();
}

}

// One entry's text laid out for the device's pages. Its attached pictures are laid out by their size:
// a picture stands in by a blank while the text is laid out, and is decoded only while its page is
// painted, the last one decoded kept until the page is done (the layout asks for it several times).
class NotePrintout::EntryPages : public TextDocument
{
public:
    // The pictures after the text, each in a paragraph of its own after an empty one, within the page
    // (in image units).
    void appendPictures(const QList<Picture> &pictures, const QSizeF &page)
    {
        QList<AttachedPictures::Picture> placed;
        for (const Picture &picture : pictures) {
            const QString name = QStringLiteral("attached-picture:%1").arg(m_pictures.size());
            const QSizeF shown = AttachedPictures::shownSize(picture.pixels, page);
            // No finer than the finest print, and no larger than the picture.
            const QSizeF finest = shown / ImageUnitsPerInch * finestPicture;
            QSize decoded = picture.pixels;
            if (decoded.width() > finest.width() || decoded.height() > finest.height())
                decoded = decoded.scaled(
                    QSize(int(std::ceil(finest.width())), int(std::ceil(finest.height()))), Qt::KeepAspectRatio);
            m_pictures.insert(name, { picture, decoded.expandedTo(QSize(1, 1)) });
            placed.append({ name, picture.pixels, QVariant() });
        }
        AttachedPictures::append(*this, placed, page);
    }

    void setPainting(bool painting)
    {
        m_painting = painting;
        releasePicture();
    }
    void releasePicture()
    {
        m_decoded = QImage();
        m_decodedName.clear();
    }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        const QString key = name.toString();
        const auto found = m_pictures.constFind(key);
        if (type != ImageResource || found == m_pictures.cend())
            return TextDocument::loadResource(type, name);
        // Not null: a null image would be looked for as a file, and would not take the device's scale.
        if (!m_painting)
            return blank();
        if (m_decodedName != key) {
            releasePicture();
            m_decoded = found->picture.decode ? found->picture.decode(found->decoded) : QImage();
            if (m_decoded.isNull())
                m_decoded = blank();
            m_decodedName = key;
        }
        return m_decoded;
    }

private:
    static QImage blank()
    {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

    struct Placed
    {
        Picture picture;
        QSize decoded;
    };
    QHash<QString, Placed> m_pictures;
    bool m_painting = false;
    QString m_decodedName;
    QImage m_decoded;
};

NotePrintout::NotePrintout(QPagedPaintDevice &device)
    : m_device(device)
{
    const QPageLayout layout = m_device.pageLayout();
    m_pageSize = layout.paintRect(QPageLayout::Point).size();
    m_scale = m_device.logicalDpiY() / 72.0;
}

NotePrintout::~NotePrintout()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool NotePrintout::begin()
{
    if (!m_painter.begin(&m_device))
        return false;
    m_pages = 1;
    return true;
}

bool NotePrintout::end()
{
    const bool ended = m_painter.isActive() && m_painter.end();
    return ended && !m_failed;
}

NotePrintout::Printed NotePrintout::printEntry(const QByteArray &content, const QList<Picture> &pictures,
    const std::function<bool()> &shouldStop, const std::function<void(int printed, int pages)> &pagePrinted)
{
    EntryPages entry;
    if (RichText::readRtfdData(content, &entry) != TextReadResult::Ok)
        return Printed::Unreadable;
    removeTextBlocks(entry);
    entry.appendPictures(pictures, m_pageSize / 72.0 * ImageUnitsPerInch);
    return print(entry, shouldStop, pagePrinted);
}

NotePrintout::Printed NotePrintout::printNote(const QString &text)
{
    EntryPages note;
    QTextCursor cursor(&note);
    QTextCharFormat format;
    format.setFontItalic(true);
    format.setFontPointSize(note.defaultFont().pointSizeF() * 0.85);
    cursor.insertText(text, format);
    return print(note, {}, {});
}

void NotePrintout::prepare(EntryPages &entry) const
{
    QTextCursor cursor(&entry);
    cursor.beginEditBlock();
    if (m_next) {
        // What comes before the entry on its first page, as one text of the entries would have it: the
        // room the one before took, then its separator's two empty paragraphs. The first block's own
        // format moves with its text.
        const QTextBlockFormat firstFormat = cursor.blockFormat();
        const QTextCharFormat firstCharFormat = cursor.blockCharFormat();
        cursor.insertBlock(firstFormat, firstCharFormat);
        cursor.setPosition(0);
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        if (!m_nextOnNewPage && *m_next > Hair) {
            cursor.setPosition(0);
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            QTextBlockFormat room;
            // A fixed line height counts in image units.
            room.setLineHeight(*m_next / (m_device.logicalDpiY() / ImageUnitsPerInch), QTextBlockFormat::FixedHeight);
            cursor.setPosition(0);
            cursor.setBlockFormat(room);
        }
    }
    // Where the next entry's separator would start: an empty paragraph after the text, never printed.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();

    // Laid out for the device: with the screen as device the text would be sized for the screen, and a
    // document margin would come on top of the device's.
    // The device first: a new page size lays the text out again, a new device does not.
    entry.setUndoRedoEnabled(false);
    entry.documentLayout()->setPaintDevice(&m_device);
    entry.setDocumentMargin(0);
    entry.setPageSize(m_pageSize * m_scale);
}

NotePrintout::Printed NotePrintout::print(EntryPages &entry, const std::function<bool()> &shouldStop,
    const std::function<void(int printed, int pages)> &pagePrinted)
{
    prepare(entry);
    QAbstractTextDocumentLayout *layout = entry.documentLayout();
    const QTextBlock next = entry.lastBlock();
    // Laid out whole now, while the pictures stand in by blanks: drawing lays out nothing more.
    layout->blockBoundingRect(next);
    const double pageHeight = m_pageSize.height() * m_scale;
    const double lastTop = lineTop(next.previous().isValid() ? next.previous() : next, true);
    const int pages = std::max(1, int(std::floor((lastTop + Hair) / pageHeight)) + 1);
    const QSizeF page = m_pageSize * m_scale;

    entry.setPainting(true);
    for (int i = 0; i < pages; ++i) {
        if (shouldStop && shouldStop())
            return Printed::Stopped;
        // The entry's first page is the page the one before ended on, unless it starts a new one.
        if (i > 0 || m_nextOnNewPage) {
            if (!m_device.newPage()) {
                m_failed = true;
                return Printed::DeviceFailed;
            }
            ++m_pages;
            m_nextOnNewPage = false;
        }
        // The device's origin is the top left corner of the page's printable area.
        const QRectF clip(0, i * page.height(), page.width(), page.height());
        m_painter.save();
        m_painter.translate(0, -clip.top());
        m_painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        // The layout draws every line that touches its clip, and the first line of the next page starts
        // exactly at this page's end: clipped away for the eye, it would still be written into the page's
        // text, seen twice by copying, search and screen readers. A clip a hair inside the page leaves
        // out the lines that only touch it.
        context.clip = clip.adjusted(0, PageEdgeInset, 0, -PageEdgeInset);
        context.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&m_painter, context);
        m_painter.restore();
        entry.releasePicture();
        if (pagePrinted)
            pagePrinted(i + 1, pages);
    }
    entry.setPainting(false);

    const double nextTop = lineTop(next, false);
    const int nextPage = int(std::floor((nextTop + Hair) / pageHeight));
    m_nextOnNewPage = nextPage >= pages;
    m_next = m_nextOnNewPage ? 0 : nextTop - nextPage * pageHeight;
    return Printed::Whole;
}

void NotePrintout::removeTextBlocks(QTextDocument &document)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    while (QTextTable *table = firstTable(document.rootFrame())) {
        QList<QTextDocumentFragment> cells;
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // A merged cell is met once, at its first row and column.
                if (cell.row() != row || cell.column() != column)
                    continue;
                QTextCursor content = cell.firstCursorPosition();
                content.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cells << content.selection();
            }
        }
        const int at = table->firstPosition() - 1;
        // Removing every row removes the table.
        table->removeRows(0, table->rows());
        QTextCursor frame(&document);
        frame.setPosition(at);
        for (const QTextDocumentFragment &cell : std::as_const(cells)) {
            frame.insertFragment(cell);
            frame.insertBlock();
        }
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() != QTextBlockFormat::MinimumHeight || format.lineHeight() == 0)
            continue;
        format.setLineHeight(0, QTextBlockFormat::MinimumHeight);
        QTextCursor paragraph(block);
        paragraph.setBlockFormat(format);
    }
    cursor.endEditBlock();
}
