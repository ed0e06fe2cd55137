// SPDX-License-Identifier: MIT
#include "viewer/NotePrintout.h"

#include "platform/PrivateFiles.h"
#include "platform/text/RichText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace {

// The separator between two entries: three empty paragraphs' breaks, without attributes.
constexpr int SeparatorBreaks = 3;
// How far inside a page's edges its text is clipped, in device pixels.
constexpr double PageEdgeInset = 0.5;
// Image sizes count in pixels of a 96-dpi screen, scaled to the printer's resolution.
constexpr double ImageUnitsPerPoint = 96.0 / 72.0;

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

// Gives the images of one entry names of their own in the printout, so that two entries' images
// of the same name stay apart, and copies them into the printout's resources.
void moveImagesInto(QTextDocument &entry, int entryIndex, QTextDocument &printout)
{
    struct Image
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Image> images;
    for (QTextBlock block = entry.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                images.append({ fragment.position(), fragment.length(), fragment.charFormat().toImageFormat() });
        }
    }
    QTextCursor cursor(&entry);
    for (Image &image : images) {
        const QString name = image.format.name();
        const QString renamed = QStringLiteral("print-%1-%2").arg(entryIndex).arg(name);
        printout.addResource(
            QTextDocument::ImageResource, QUrl(renamed), entry.resource(QTextDocument::ImageResource, QUrl(name)));
        image.format.setName(renamed);
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image.format);
    }
}

}

NotePrintout::NotePrintout(QPrinter &printer)
    : m_printer(printer)
    , m_textStorage(std::make_unique<TextDocument>())
{
    const QPageLayout layout = m_printer.pageLayout();
    m_paperSize = layout.fullRect(QPageLayout::Point).size();
    m_pageSize = layout.paintRect(QPageLayout::Point).size();
    // Laid out for the printer: with the screen as device the text would be sized for the screen,
    // and a document margin would come on top of the printer's.
    m_textStorage->setUndoRedoEnabled(false);
    m_textStorage->documentLayout()->setPaintDevice(&m_printer);
    m_textStorage->setDocumentMargin(0);
    m_textStorage->setPageSize(m_pageSize * deviceScale());
}

NotePrintout::~NotePrintout() = default;

double NotePrintout::deviceScale() const
{
    return m_printer.resolution() / 72.0;
}

qreal NotePrintout::pictureWidth() const
{
    return m_pageSize.width() * ImageUnitsPerPoint;
}

bool NotePrintout::append(const QByteArray &content, const QList<AttachedPictures::Picture> &pictures)
{
    TextDocument entry;
    if (RichText::readRtfdData(content, &entry) != TextReadResult::Ok)
        return false;
    AttachedPictures::append(entry, pictures, pictureWidth());
    moveImagesInto(entry, m_appended, *m_textStorage);
    QTextCursor cursor(m_textStorage.get());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (m_appended > 0) {
        for (int i = 0; i < SeparatorBreaks; ++i)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    cursor.insertFragment(QTextDocumentFragment(&entry));
    cursor.endEditBlock();
    ++m_appended;
    return true;
}

void NotePrintout::layOut()
{
    removeTextBlocks(*m_textStorage);
    // The whole text is laid out now, so that every page exists before anything counts them.
    numberOfPages();
}

int NotePrintout::numberOfPages() const
{
    return std::max(1, m_textStorage->pageCount());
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

bool NotePrintout::print(
    const std::function<void(int printed, int pages)> &pagePrinted, const std::function<bool()> &shouldStop)
{
    // A printout to a file holds the entries' text in the clear: only its owner may read it.
    if (const QString file = m_printer.outputFileName(); !file.isEmpty() && !PrivateFiles::makeOwnerOnly(file))
        return false;
    QPainter painter;
    if (!painter.begin(&m_printer))
        return false;
    const QSizeF page = m_pageSize * deviceScale();
    const int pages = numberOfPages();
    for (int i = 0; i < pages; ++i) {
        if (shouldStop && shouldStop()) {
            painter.end();
            return false;
        }
        if (i > 0 && !m_printer.newPage())
            return false;
        // The printer's origin is the top left corner of the page's printable area.
        const QRectF clip(0, i * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        // The layout draws every line that touches its clip, and the first line of the next page starts
        // exactly at this page's end: clipped away for the eye, it would still be written into the page's
        // text, seen twice by copying, search and screen readers. A clip a hair inside the page leaves
        // out the lines that only touch it.
        context.clip = clip.adjusted(0, PageEdgeInset, 0, -PageEdgeInset);
        context.palette.setColor(QPalette::Text, Qt::black);
        m_textStorage->documentLayout()->draw(&painter, context);
        painter.restore();
        if (pagePrinted)
            pagePrinted(i + 1, pages);
    }
    return painter.end();
}

void NotePrintout::draw(QPainter &painter, const QRectF &clip) const
{
    painter.fillRect(clip, Qt::white);
    const double scale = 1.0 / deviceScale();
    painter.save();
    painter.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(clip.topLeft() / scale, clip.size() / scale);
    context.palette.setColor(QPalette::Text, Qt::black);
    m_textStorage->documentLayout()->draw(&painter, context);
    painter.restore();
}

void NotePrintout::moveToThread(QThread *thread)
{
    m_textStorage->moveToThread(thread);
}
