// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QByteArray;
class QPagedPaintDevice;
class QTextDocument;

// The printout of one or more entries on a paged device (a printer, a PDF writer): their texts one after
// another, each followed by its attached pictures, three line feeds between two of them, on pages of the
// device's paper less its margins, flowing from page to page as one text would. It is printed an entry
// at a time: an entry's text is laid out when its turn comes and its pages are painted at once, and an
// attached picture is decoded while its page is painted and let go right after. So it holds one entry's
// text and one picture, whatever the number of either. Tables and other block layouts print as plain
// paragraphs, and no paragraph keeps a minimum line height. No widget: made and printed on one thread.
class NotePrintout
{
public:
    // A picture attached to an entry, laid out by its size and decoded only when its page is painted.
    struct Picture
    {
        QSize pixels;
        // The picture decoded at size, which is no larger than pixels: a null image when it cannot be
        // (it is then left blank).
        std::function<QImage(const QSize &size)> decode;
    };

    enum class Printed
    {
        Whole,
        Unreadable, // the text cannot be read as text: nothing of it was printed
        Stopped, // shouldStop answered true: the pages before were printed
        DeviceFailed, // a new page could not be begun
    };

    // The device's page layout (paper, margins) must be final: it decides the pages.
    explicit NotePrintout(QPagedPaintDevice &device);
    ~NotePrintout();
    NotePrintout(const NotePrintout &) = delete;
    NotePrintout &operator=(const NotePrintout &) = delete;

    // The printable area of one page, in points.
    QSizeF pageSize() const { return m_pageSize; }
    // The finest a picture is printed, in pixels per inch of paper: finer than paper shows, and a
    // photograph of many megapixels is decoded at a fraction of its size.
    static constexpr double finestPicture = 600;

    // Begins the painting on the device; false when it cannot be begun (then nothing prints).
    bool begin();
    // Lays out the entry's text (RTFD data) after what was printed before, its pictures after it, and
    // prints its pages: shouldStop is asked before each page, and pagePrinted told after each, with the
    // entry's pages printed and their number.
    Printed printEntry(const QByteArray &content, const QList<Picture> &pictures,
        const std::function<bool()> &shouldStop = {},
        const std::function<void(int printed, int pages)> &pagePrinted = {});
    // Prints a paragraph of the text after what was printed, in a smaller italic: what a printout that
    // stops early says at its end.
    Printed printNote(const QString &text);
    // Ends the painting: false when the device failed at the end or before.
    bool end();
    // The pages begun on the device.
    int pagesPrinted() const { return m_pages; }

    // Replaces tables by their cells' paragraphs and sets every minimum line height to 0, keeping the
    // paragraphs' other attributes.
    static void removeTextBlocks(QTextDocument &document);

private:
    class EntryPages;
    Printed print(EntryPages &entry, const std::function<bool()> &shouldStop,
        const std::function<void(int printed, int pages)> &pagePrinted);
    // Sets the document up for the device's pages, after what was printed before.
    void prepare(EntryPages &entry) const;

    QPagedPaintDevice &m_device;
    QPainter m_painter;
    QSizeF m_pageSize;
    double m_scale = 1; // points to device pixels
    int m_pages = 0;
    bool m_failed = false;
    // Where the next entry's first separator starts on the last page begun, in device pixels; none
    // before the first entry, and a new page when it no longer fits on that one.
    std::optional<double> m_next;
    bool m_nextOnNewPage = false;
};
