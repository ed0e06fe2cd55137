// SPDX-License-Identifier: MIT
#include "viewer/PrintNoteView.h"

#include "platform/PrivateFiles.h"
#include "platform/text/RichText.h"
#include "store/NoteManager.h"
#include "viewer/AttachedPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <optional>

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
        printout.addResource(QTextDocument::ImageResource, QUrl(renamed),
            entry.resource(QTextDocument::ImageResource, QUrl(name)));
        image.format.setName(renamed);
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image.format);
    }
}

}

PrintNoteView::PrintNoteView(const QStringList &noteIdentifiers, QPrinter &printer, NoteManager &store, QWidget *parent)
    : QWidget(parent)
    , m_printer(printer)
{
    const QPageLayout layout = m_printer.pageLayout();
    m_paperSize = layout.fullRect(QPageLayout::Point).size();
    m_pageSize = layout.paintRect(QPageLayout::Point).size();
    // Laid out for the printer: with the screen as device the text would be sized for the screen,
    // and a document margin would come on top of the printer's.
    m_textStorage.setUndoRedoEnabled(false);
    m_textStorage.documentLayout()->setPaintDevice(&m_printer);
    m_textStorage.setDocumentMargin(0);
    m_textStorage.setPageSize(m_pageSize * deviceScale());
    loadContent(noteIdentifiers, store);
    layOut();
}

PrintNoteView::~PrintNoteView() = default;

double PrintNoteView::deviceScale() const
{
    return m_printer.resolution() / 72.0;
}

void PrintNoteView::loadContent(const QStringList &noteIdentifiers, NoteManager &store)
{
    QList<QByteArray> sealed;
    QStringList sealedIdentifiers;
    for (const QString &identifier : noteIdentifiers) {
        const std::optional<QByteArray> content
            = store.note(identifier) ? store.sealedContentData(identifier) : std::nullopt;
        if (content) {
            sealed << *content;
            sealedIdentifiers << identifier;
        }
    }
    const QList<std::optional<QByteArray>> contents = store.openSealedDataList(sealed);

    QTextCursor cursor(&m_textStorage);
    cursor.beginEditBlock();
    int appended = 0;
    // Attached pictures print after their entry's text, no wider than the page.
    const qreal pictureWidth = m_pageSize.width() * ImageUnitsPerPoint;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const std::optional<QByteArray> &content = contents.at(i);
        TextDocument entry;
        if (!content || RichText::readRtfdData(*content, &entry) != TextReadResult::Ok)
            continue;
        // A printout shows what can be read.
        AttachedPictures::append(entry,
            AttachedPictures::read(store, sealedIdentifiers.at(i)).value_or(QList<AttachedPictures::Picture>()),
            pictureWidth);
        moveImagesInto(entry, appended, m_textStorage);
        if (appended > 0) {
            for (int i = 0; i < SeparatorBreaks; ++i)
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        }
        cursor.insertFragment(QTextDocumentFragment(&entry));
        ++appended;
    }
    cursor.endEditBlock();
    removeTextBlocks(m_textStorage);
}

void PrintNoteView::removeTextBlocks(QTextDocument &document)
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

void PrintNoteView::layOut()
{
    // The whole text is laid out now, so that every page exists before anything counts them.
    const int pages = numberOfPages();
    setFixedSize(int(std::ceil(m_paperSize.width())), int(std::ceil(pages * m_pageSize.height())));
}

int PrintNoteView::numberOfPages() const
{
    return std::max(1, m_textStorage.pageCount());
}

bool PrintNoteView::print()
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
        m_textStorage.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
}

void PrintNoteView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const double scale = 1.0 / deviceScale();
    painter.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(event->rect().topLeft() / scale, event->rect().size() / scale);
    context.palette.setColor(QPalette::Text, Qt::black);
    m_textStorage.documentLayout()->draw(&painter, context);
}
