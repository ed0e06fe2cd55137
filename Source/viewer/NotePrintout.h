// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextDocument.h"
#include "viewer/AttachedPictures.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QRectF;
class QThread;

// The printout of one or more entries: their texts one after another, each followed by its attached
// pictures, three line feeds between two of them, laid out once, whole, on pages of the printer's paper
// less its margins. Tables and other block layouts print as plain paragraphs, and no paragraph keeps a
// minimum line height. No widget: it is made, laid out and printed on a worker (its text belongs to the
// thread that makes it until moveToThread), one thread at a time.
class NotePrintout
{
public:
    // The printer's page layout (paper size, margins) must be final: it decides the pages.
    explicit NotePrintout(QPrinter &printer);
    ~NotePrintout();
    NotePrintout(const NotePrintout &) = delete;
    NotePrintout &operator=(const NotePrintout &) = delete;

    // The widest a picture is shown, in the text's image units: the page's width.
    qreal pictureWidth() const;
    // Appends an entry's text (RTFD data) and its pictures after it; false, appending nothing, when the
    // text cannot be read.
    bool append(const QByteArray &content, const QList<AttachedPictures::Picture> &pictures);
    // Turns tables into paragraphs and lays the whole text out, so that every page exists.
    void layOut();

    // The printable area of one page and the paper, in points.
    QSizeF pageSize() const { return m_pageSize; }
    QSizeF paperSize() const { return m_paperSize; }
    int numberOfPages() const;
    // The joined texts as laid out for the printer.
    const TextDocument &textStorage() const { return *m_textStorage; }

    // Prints every page, pagePrinted after each; false when the printer could not be started, a page
    // failed, or shouldStop answered true (it is asked before each page).
    bool print(const std::function<void(int printed, int pages)> &pagePrinted = {},
        const std::function<bool()> &shouldStop = {});
    // Draws what clip (in points of the stacked pages) shows, on a white page.
    void draw(QPainter &painter, const QRectF &clip) const;
    // Hands the text to thread; called on the thread it belongs to.
    void moveToThread(QThread *thread);

    // Replaces tables by their cells' paragraphs and sets every minimum line height to 0, keeping the
    // paragraphs' other attributes.
    static void removeTextBlocks(QTextDocument &document);

private:
    // Points to the printer's device pixels.
    double deviceScale() const;

    QPrinter &m_printer;
    QSizeF m_pageSize;
    QSizeF m_paperSize;
    std::unique_ptr<TextDocument> m_textStorage;
    int m_appended = 0;
};
