// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>

#include <vector>

class QTextBlockFormat;

// Lays out a long document's paragraphs as Qt's own layout does, but keeps where each one stands apart
// from the paragraphs themselves: an edit lays out again only the paragraphs it changed, whatever the
// length of the text after them (Qt's own layout moves every paragraph after an edit, a tenth of a
// second a key at the start of a text of 15 MB). Paragraphs not laid out yet, or laid out for another
// width or font, are laid out a few milliseconds a turn of the event loop; those drawn, hit or asked
// for first, at once. A document with tables or other frames is beyond it (canLayOut).
class LongTextLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)
public:
    // The time a turn lays out for.
    static constexpr qint64 stepNs = 8'000'000;
    // Paragraphs changed by one edit are laid out at once up to a long document's characters
    // (LongText); more wait for the turns (those in sight are laid out when drawn).
    // How many paragraphs on either side of a point's own a hit test looks at.
    static constexpr size_t hitNeighbours = 3;

    explicit LongTextLayout(QTextDocument *document);
    ~LongTextLayout() override;

    // The document has no frame but its root one.
    static bool canLayOut(const QTextDocument &document);

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    // What is laid out so far: paragraphs still to be laid out count with the height they had.
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    int cursorWidth() const { return m_cursorWidth; }
    void setCursorWidth(int width);
    // Paragraphs remain for later turns.
    bool isLayingOut() const { return m_timer.isActive(); }

Q_SIGNALS:
    // A turn laid out paragraphs again above y: what stood at y and below is dy further down. A view
    // keeps what it shows in place by scrolling as far.
    void moved(qreal y, qreal dy);
    // The document took a frame, which this layout does not draw.
    void frameAdded();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    void resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format) override;
    void drawInlineObject(QPainter *painter, const QRectF &rect, QTextInlineObject object, int posInDocument,
        const QTextFormat &format) override;
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // Lengths are kept as Qt's layout keeps them, in 64ths of a pixel, so that sums are exact.
    struct Paragraph
    {
        qint64 gap = 0; // the margin above it
        qint64 height = 0; // its lines
        qint64 right = 0; // the right end of its widest line
        // Laid out for the document as it is.
        bool laid = false;
        // Laid out once: until laid out again, it keeps the room and lines it had for another width or
        // font. One never laid out takes no room, so that what follows it is not drawn or hit where it
        // will not be: the paragraphs before a point are placed before the point is drawn or hit.
        bool placed = false;
    };

    struct Frame;
    Frame frame() const;
    qreal scale() const;
    qint64 gapBefore(const QTextBlock &block, const QTextBlockFormat &format) const;
    // Lays out one paragraph, its index i, where it stands.
    void layOut(const QTextBlock &block, size_t i) const;
    void layOutIfNeeded(const QTextBlock &block, size_t i) const;
    // Where paragraph i's room starts (its margin above included), and where its lines start.
    qint64 top(size_t i) const;
    qint64 textTop(size_t i) const { return top(i) + m_paragraphs[i].gap; }
    // The first paragraph whose room reaches y (the last one when none does).
    size_t paragraphAt(qint64 y) const;
    // Lays out, in order, the paragraphs never laid out before paragraph end, or those down to y.
    void place(size_t end) const;
    void placeDownTo(qint64 y) const;
    // Lays out the paragraphs from the one at y until their room reaches below bottom; the first of them.
    size_t layOutBetween(qint64 y, qint64 bottom) const;
    qint64 contentHeight() const;
    void drawParagraph(QPainter *painter, const PaintContext &context, const QTextBlock &block, qreal y) const;
    void drawListMarker(QPainter *painter, const PaintContext &context, const QTextBlock &block, qreal y,
        const QTextCharFormat *selection) const;
    QSizeF imageSize(const QTextFormat &format) const;
    QPixmap image(const QTextFormat &format) const;
    // Every paragraph is new.
    void forget(size_t count);
    // Every paragraph is to be laid out again, from the first on.
    void restart();
    void startTurns() const;
    void turn();
    // Tells the view of a new size.
    void tellSize();

    mutable std::vector<Paragraph> m_paragraphs;
    // m_tops[i]: where paragraph i's room starts, right for i up to m_topsValid.
    mutable std::vector<qint64> m_tops { 0 };
    mutable size_t m_topsValid = 0;
    mutable qint64 m_widest = -1; // -1: to be found again
    // The first paragraph the turns have not passed, and the first that may never have been laid out.
    mutable size_t m_next = 0;
    mutable size_t m_placedUpTo = 0;
    mutable bool m_sizeUntold = false;
    QSizeF m_toldSize;
    mutable QBasicTimer m_timer;
    int m_cursorWidth = 1;
};
