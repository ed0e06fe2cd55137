// SPDX-License-Identifier: MIT
#include "platform/text/LongTextLayout.h"

#include "platform/text/LongText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Qt's layout sums lengths in 64ths of a pixel, each cut towards zero: so are these, to stand where
// its paragraphs would.
qint64 fixed(qreal value)
{
    // Converts pixels to 64ths by multiplying and truncating, so 1.5 px gives 96 and 1.51 px gives
    // 96 as well (96.64 cut to 96), while -0.5 px gives -32.
    return qint64(value * 64);
}

qreal real(qint64 value)
{
    // Dividing by 64 is exact in binary floating point, so 96 comes back as exactly 1.5 and a
    // fixed value survives the round trip through real unchanged.
    return qreal(value) / 64;
}

// A width past any line: the text does not wrap.
constexpr qint64 unbounded = qint64(std::numeric_limits<int>::max()) / 4;

// A left or right alignment given as leading or trailing, made absolute for the direction.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    // With no horizontal flag set the paragraph aligns left, which the lines below may then flip
    // for right-to-left text.
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    // Only a leading or trailing left or right is flipped: in right-to-left text AlignLeft becomes
    // AlignRight | AlignAbsolute. Centre and justify pass through as they are, and an alignment
    // already absolute is kept.
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

struct LineHeight
{
    qint64 height = 0; // from this line's top to the next one's
    qint64 bottom = 0; // from this line's top to the paragraph's end, when it is the last
    qint64 adjustment = 0; // how far the line is drawn above its place
};

// QTextBlockFormat::lineHeight turns a line's natural height into the one the format's line-height
// type and the scale ask for. The results are kept in 64ths, so the sums in layOut match Qt's own
// layout.
LineHeight lineHeight(const QTextBlockFormat &format, const QTextLine &line, qreal scale)
{
    const int type = format.lineHeightType();
    // A picture's line has a negative leading.
    const qreal raw = std::ceil(line.ascent() + line.descent() + line.leading());
    LineHeight result;
    result.height = fixed(format.lineHeight(raw, scale));
    // Measured from line.height() rather than the rounded sum, so the room under a paragraph's
    // last line may differ from the step to a following line.
    result.bottom = fixed(format.lineHeight(line.height(), scale));
    // A fixed height puts four fifths of it above the baseline. With a 20 px height (1280) and an
    // ascent of 18 px, the adjustment is 1152 - 1024 = 128, so the line is drawn 2 px higher. With
    // a minimum height of 20 px and a line of 14 px, it is 896 - 1280 = -384, so the line is drawn
    // 6 px lower.
    if (type == QTextBlockFormat::FixedHeight)
        result.adjustment = fixed(line.ascent() + qMax(line.leading(), qreal(0))) - (result.height * 4) / 5;
    else if (type == QTextBlockFormat::MinimumHeight)
        result.adjustment = fixed(line.height()) - result.height;
    return result;
}

// The brush is taken by value, so shifting its transform leaves the caller's untouched. Solid,
// pattern and texture brushes are anchored at the paragraph's top left, so a pattern starts there;
// gradients keep their own coordinates. save and restore leave the painter as it was.
void fillBackground(QPainter *painter, const QRectF &rect, QBrush brush, const QPointF &origin)
{
    painter->save();
    if (brush.style() < Qt::LinearGradientPattern || brush.style() > Qt::ConicalGradientPattern)
        brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    painter->fillRect(rect, brush);
    painter->restore();
}

}

// Where the paragraphs stand in the root frame.
struct LongTextLayout::Frame
{
    qint64 left = 0; // where lines may start
    qint64 right = 0; // and end
    qint64 top = 0; // above the first paragraph
    qint64 bottom = 0; // below the last one
    qint64 width = 0; // the page's, or none when the text does not wrap
};

LongTextLayout::LongTextLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document)
{ }

LongTextLayout::~LongTextLayout() = default;

// Only a flat document is taken: every block must be a paragraph of the root frame, as the layout
// stacks paragraphs one below another and has no means of placing tables or nested frames.
bool LongTextLayout::canLayOut(const QTextDocument &document)
{
    return document.rootFrame()->childFrames().isEmpty();
}

// The width is kept for drawCursor in drawParagraph. Nothing is laid out again when it changes.
void LongTextLayout::setCursorWidth(int width)
{
    m_cursorWidth = width;
}

// Read from the root frame's format on every call, so a changed margin or page width takes effect
// at once. With a page width of 400 px, 4 px margins and no border or padding, left is 256 and
// right is 25600 - 256 = 25344. A negative page width makes the width unbounded, and the right
// edge lies that far away.
LongTextLayout::Frame LongTextLayout::frame() const
{
    const QTextFrameFormat format = document()->rootFrame()->frameFormat();
    const qint64 border = fixed(format.border());
    const qint64 padding = fixed(format.padding());
    Frame frame;
    const qreal pageWidth = document()->pageSize().width();
    frame.width = pageWidth < 0 ? unbounded : fixed(pageWidth);
    frame.left = fixed(format.leftMargin()) + border + padding;
    frame.right = frame.width - fixed(format.rightMargin()) - border - padding;
    frame.top = fixed(format.topMargin()) + border + padding;
    frame.bottom = fixed(format.bottomMargin()) + border + padding;
    return frame;
}

// The scale is the logical DPI relative to 96: a device at 144 dpi gives 1.5, and with no paint
// device the scale is 1.
qreal LongTextLayout::scale() const
{
    const QPaintDevice *device = paintDevice();
    return device ? qreal(device->logicalDpiY()) / 96 : 1;
}

// Margins collapse rather than add up: a top margin of 10 under a bottom margin of 6 gives a gap
// of 10. The first paragraph gets none, as its room above comes from frame.top. Only a positive
// margin is scaled; a negative one passes through unscaled and pulls the paragraph up.
qint64 LongTextLayout::gapBefore(const QTextBlock &block, const QTextBlockFormat &format) const
{
    const QTextBlock previous = block.previous();
    if (!previous.isValid())
        return 0;
    qreal margin = qMax(format.topMargin(), previous.blockFormat().bottomMargin());
    if (margin > 0)
        margin *= scale();
    return fixed(margin);
}

// Lays out the lines of paragraph i at positions relative to the paragraph's own top, and records
// its gap, height and rightmost reach. It then marks the tops from i as stale if its room changed,
// and keeps the widest-paragraph cache right. The method is const because it only fills caches.
void LongTextLayout::layOut(const QTextBlock &block, size_t i) const
{
    Paragraph &paragraph = m_paragraphs[i];
    // The old sizes are kept so that the tops and the widest width are disturbed only when this
    // paragraph's room or reach actually changed.
    const Paragraph before = paragraph;
    // An invisible paragraph keeps these reset values and has its layout cleared. It is still
    // counted as done, so the turns do not come back to it.
    paragraph = { 0, 0, 0, true, true };
    const QTextBlockFormat format = block.blockFormat();
    QTextLayout *layout = block.layout();
    if (block.isVisible()) {
        paragraph.gap = gapBefore(block, format);
        const Frame frame = this->frame();
        const QTextOption defaults = document()->defaultTextOption();
        const Qt::LayoutDirection direction = block.textDirection();
        // When separators are shown, room is left on the trailing side for the arrow glyph drawn
        // at each paragraph's end.
        qint64 extraMargin = 0;
        if (defaults.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
            extraMargin = fixed(QFontMetricsF(block.charFormat().font()).horizontalAdvance(QChar(0x21B5)));
        // A list adds its own indent steps to the paragraph's own. Indent 1 plus list indent 1,
        // with an indentWidth of 40 at scale 1, gives 80 px (5120).
        qreal indentSteps = format.indent();
        if (const QTextObject *list = document()->objectForFormat(format))
            indentSteps += list->format().toListFormat().indent();
        const qint64 indent = qIsNull(indentSteps) ? 0 : fixed(indentSteps * scale() * document()->indentWidth());
        const bool rightToLeft = direction == Qt::RightToLeft;
        // The indent sits on the leading side and the separator room on the trailing side, so
        // right-to-left text swaps them.
        const qint64 leftMargin = fixed(format.leftMargin()) + (rightToLeft ? extraMargin : indent);
        const qint64 rightMargin = fixed(format.rightMargin()) + (rightToLeft ? indent : extraMargin);

        // Only x is fixed here, and y stays 0, so a paragraph's lines never need laying out again
        // when the paragraphs above it grow or shrink. The paragraph's place down the page is
        // added when it is drawn or hit.
        layout->setPosition(QPointF(real(frame.left), 0));
        QTextOption option = defaults;
        option.setTextDirection(direction);
        option.setTabs(format.tabPositions());
        option.setAlignment(visualAlignment(direction,
            format.hasProperty(QTextFormat::BlockAlignment) ? format.alignment() : defaults.alignment()));
        // Manual wrapping breaks lines only at explicit line separators. This holds for
        // non-breaking paragraphs and for a page without a width.
        if (format.nonBreakableLines() || frame.width == unbounded)
            option.setWrapMode(QTextOption::ManualWrap);
        layout->setTextOption(option);
        // Remembered before the loop, because the wrap mode is swapped for one overlong line below
        // and has to be put back.
        const bool wrapsAnywhereToo = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

        // Clamped to the frame, so a negative margin never lets a line start left of the frame or
        // end past its right edge.
        const qint64 start = std::max(frame.left, frame.left + leftMargin);
        const qint64 end = std::min(frame.right, frame.right - rightMargin);
        qint64 y = 0;
        qint64 bottom = 0;
        bool firstLine = true;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            qint64 left = start;
            qint64 right = end;
            // The text indent applies to the first line only, on its leading side; std::exchange
            // clears the flag for every later line.
            if (std::exchange(firstLine, false)) {
                const qint64 textIndent = fixed(format.textIndent());
                if (rightToLeft)
                    right -= textIndent;
                else
                    left += textIndent;
            }
            line.setLineWidth(real(right - left));
            // A word wider than the line: Qt's layout breaks it anywhere, and lets the rest of the
            // paragraph wrap at words only.
            if (fixed(line.naturalTextWidth()) > right - left) {
                line.setLineWidth(real(right - left));
                if (fixed(line.naturalTextWidth()) > right - left) {
                    if (wrapsAnywhereToo) {
                        option.setWrapMode(QTextOption::WrapAnywhere);
                        layout->setTextOption(option);
                    }
                    // The line is made at least as wide as its text, so an unbreakable word runs
                    // past the right edge rather than being cut. Restoring WordWrap lets the
                    // following lines wrap at words only.
                    line.setLineWidth(qMax<qreal>(line.naturalTextWidth(), real(right - left)));
                    if (wrapsAnywhereToo) {
                        option.setWrapMode(QTextOption::WordWrap);
                        layout->setTextOption(option);
                    }
                }
            }
            // Each line is set at the running y, moved up by its adjustment. Two lines with a 16
            // px step and a 17 px bottom end with y at 2048 and bottom at 1024 + 1088 = 2112, so
            // the paragraph is 33 px high.
            const LineHeight height = lineHeight(format, line, scale());
            line.setPosition(QPointF(real(left - frame.left), real(y - height.adjustment)));
            bottom = y + height.bottom;
            y += height.height;
            // The widest point any line reaches, in document coordinates. It includes the right
            // margin, so the page width documentSize reports leaves that margin in view.
            paragraph.right
                = std::max(paragraph.right, fixed(line.x() + line.naturalTextWidth()) + rightMargin + frame.left);
        }
        layout->endLayout();
        paragraph.height = bottom;
    } else {
        layout->clearLayout();
    }
    // Tops below i are recomputed only when the room this paragraph takes changed. A change of
    // width alone leaves them valid.
    if (paragraph.gap + paragraph.height != before.gap + before.height)
        m_topsValid = std::min(m_topsValid, i);
    // A value of -1 means the widest width is unknown and documentSize recomputes it. Growing past
    // a known maximum updates it in place. If this paragraph was the widest and shrank (it was 500
    // with a widest of 500, and is now 400), the maximum is dropped as unknown.
    if (paragraph.right > m_widest && m_widest >= 0)
        m_widest = paragraph.right;
    else if (paragraph.right < before.right && before.right >= m_widest)
        m_widest = -1;
}

// Lays out only a paragraph that is not current. The size change is not signalled here, while a
// draw or hit test is still under way; the turn started here tells it.
void LongTextLayout::layOutIfNeeded(const QTextBlock &block, size_t i) const
{
    if (m_paragraphs[i].laid)
        return;
    layOut(block, i);
    // A size that changes while drawing, hit or asked for is told on the next turn.
    m_sizeUntold = true;
    startTurns();
}

// Prefix sums, filled lazily. m_tops[k] is where paragraph k's gap starts, and entries up to
// m_topsValid are current. With rooms of 10, 20 and 30 the tops are 0, 10, 30 and 60. The vector
// needs count + 1 entries, and i may not exceed count.
qint64 LongTextLayout::top(size_t i) const
{
    for (; m_topsValid < i; ++m_topsValid) {
        const Paragraph &paragraph = m_paragraphs[m_topsValid];
        m_tops[m_topsValid + 1] = m_tops[m_topsValid] + paragraph.gap + paragraph.height;
    }
    return m_tops[i];
}

// The entries after the first are each paragraph's bottom, so the first bottom at or below y names
// the paragraph there. With tops 0, 10, 30 and 60, y = 15 finds 30 and gives paragraph 1, and y =
// 30 gives paragraph 1 too. A y past 60 is clamped to the last paragraph, and a negative y gives
// 0.
size_t LongTextLayout::paragraphAt(qint64 y) const
{
    const size_t count = m_paragraphs.size();
    top(count);
    const auto reaching = std::lower_bound(m_tops.cbegin() + 1, m_tops.cend(), y);
    return std::min(count - 1, size_t(reaching - (m_tops.cbegin() + 1)));
}

// "placed" means the paragraph has sizes, and "laid" means they are current. After restart every
// paragraph stays placed, so only those never measured are laid out here. One block lookup is
// made, then next() walks on, sparing a search per paragraph.
void LongTextLayout::place(size_t end) const
{
    if (m_placedUpTo >= end)
        return;
    QTextBlock block = document()->findBlockByNumber(int(m_placedUpTo));
    for (; m_placedUpTo < end && block.isValid(); ++m_placedUpTo, block = block.next()) {
        if (!m_paragraphs[m_placedUpTo].placed)
            layOutIfNeeded(block, m_placedUpTo);
    }
}

// Measures paragraphs downward until one starts below y, so the paragraphs above a point have real
// heights before paragraphAt looks there. The top is read again on each step, since measuring a
// paragraph moves the next one.
void LongTextLayout::placeDownTo(qint64 y) const
{
    const size_t count = m_paragraphs.size();
    if (m_placedUpTo >= count)
        return;
    QTextBlock block = document()->findBlockByNumber(int(m_placedUpTo));
    for (; m_placedUpTo < count && block.isValid() && top(m_placedUpTo) <= y; ++m_placedUpTo, block = block.next()) {
        if (!m_paragraphs[m_placedUpTo].placed)
            layOutIfNeeded(block, m_placedUpTo);
    }
}

// Returns the paragraph at y, and lays out every paragraph from it down to bottom with current
// sizes.
size_t LongTextLayout::layOutBetween(qint64 y, qint64 bottom) const
{
    placeDownTo(bottom);
    // The paragraph at y may change its height, and another come to stand there.
    size_t first = paragraphAt(y);
    // Each pass lays out one more paragraph, so the loop ends. The one finally found is current
    // and still stands at y.
    while (!m_paragraphs[first].laid) {
        layOutIfNeeded(document()->findBlockByNumber(int(first)), first);
        first = paragraphAt(y);
    }
    size_t i = first + 1;
    // Tops are read after each layout, so the range follows paragraphs that grew or shrank while
    // being laid out.
    for (QTextBlock block = document()->findBlockByNumber(int(i)); block.isValid() && top(i) <= bottom;
         block = block.next(), ++i)
        layOutIfNeeded(block, i);
    return first;
}

// The top of the slot past the end is the sum of every gap and height, so asking for it brings all
// the tops up to date.
qint64 LongTextLayout::contentHeight() const
{
    return top(m_paragraphs.size());
}

// The height adds the frame's top and bottom room to the content, so 4 + 100 + 4 gives 108.
// Without a page width, the width follows the widest paragraph; otherwise it is at least the
// page's.
QSizeF LongTextLayout::documentSize() const
{
    const Frame frame = this->frame();
    if (m_widest < 0) {
        m_widest = 0;
        for (const Paragraph &paragraph : m_paragraphs)
            m_widest = std::max(m_widest, paragraph.right);
    }
    const qint64 width = frame.width == unbounded ? m_widest + frame.left : std::max(frame.width, m_widest);
    return { real(width), real(frame.top + contentHeight() + frame.bottom) };
}

// Other frames are never laid out by this layout, as canLayOut admits none, so they get an empty
// rectangle.
QRectF LongTextLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return { QPointF(0, 0), documentSize() };
}

// A null page size means nothing is laid out yet. The paragraphs above are placed first, so the
// top used for this one is real.
QRectF LongTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || !block.isVisible() || document()->pageSize().isNull())
        return {};
    const size_t i = size_t(block.blockNumber());
    if (i >= m_paragraphs.size())
        return {};
    place(i + 1);
    layOutIfNeeded(block, i);
    QRectF rect = block.layout()->boundingRect();
    rect.moveTopLeft(QPointF(real(frame().left), real(frame().top + textTop(i))));
    return rect;
}

// An empty document has no position to hit: an exact hit finds none (-1), and any other hit gets
// the start (0). The point's y is taken into frame coordinates before the paragraphs are searched.
int LongTextLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (m_paragraphs.empty() || document()->pageSize().isNull())
        return accuracy == Qt::ExactHit ? -1 : 0;
    const qint64 y = fixed(point.y()) - frame().top;
    const size_t at = layOutBetween(y, y);
    // As Qt's layout does: the first paragraph whose lines reach the point takes it, though a line
    // drawn above or below its room (a line height set smaller than a picture) reach into the
    // room of a neighbour; else the end of the last paragraph above the point.
    const size_t from = at > hitNeighbours ? at - hitNeighbours : 0;
    const size_t to = std::min(m_paragraphs.size(), at + hitNeighbours + 1);
    QTextBlock block = document()->findBlockByNumber(int(from));
    int position = block.position();
    bool exact = false;
    const QTextLayout *inside = nullptr;
    // Looks at up to hitNeighbours paragraphs on each side. One whose text starts below the point
    // (less its top margin) is passed over. One wholly above it offers its end as the fallback
    // position. The first one whose lines reach the point ends the search.
    for (size_t i = from; i < to && block.isValid() && !inside; ++i, block = block.next()) {
        layOutIfNeeded(block, i);
        const QTextLayout *layout = block.layout();
        const QRectF text = layout->boundingRect().translated(0, real(textTop(i)));
        if (real(y) < text.top() - block.blockFormat().topMargin())
            continue;
        if (real(y) > text.bottom()) {
            position = std::max(position, block.position() + block.length());
            continue;
        }
        inside = layout;
        const QPointF relative(point.x() - layout->position().x(), real(y - textTop(i)));
        int offset = 0;
        // A line above the point moves the offset past its end, and a line below it can only pull
        // the offset back to 0. So a point between two lines lands at the end of the upper one.
        for (int n = 0; n < layout->lineCount(); ++n) {
            const QTextLine line = layout->lineAt(n);
            const QRectF rect = line.naturalTextRect();
            if (rect.top() > relative.y()) {
                offset = qMin(offset, line.textStart());
            } else if (rect.bottom() <= relative.y()) {
                offset = qMax(offset, line.textStart() + line.textLength());
            } else {
                // The hit is exact only when x lies inside the line's text as well.
                exact = rect.left() <= relative.x() && rect.right() >= relative.x();
                offset = line.xToCursor(relative.x(),
                    accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
                break;
            }
        }
        position = block.position() + offset;
    }
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    // Clamped to the root frame's last position. Input-method text being composed lies in the
    // layout but not yet in the document, so its length extends the range.
    int last = document()->rootFrame()->lastPosition();
    if (inside && !inside->preeditAreaText().isEmpty())
        last += int(inside->preeditAreaText().size());
    return std::clamp(position, 0, last);
}

// The clip is taken into frame coordinates, and with no clip everything down to the end is drawn.
// Paragraphs are laid out and drawn from the one at the clip's top until one starts below its
// bottom.
void LongTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (m_paragraphs.empty() || document()->pageSize().isNull())
        return;
    const Frame frame = this->frame();
    const bool clipped = context.clip.isValid();
    const qint64 clipTop = clipped ? fixed(context.clip.top()) - frame.top : 0;
    const qint64 clipBottom = clipped ? fixed(context.clip.bottom()) - frame.top : unbounded;
    size_t i = layOutBetween(clipTop, clipBottom);
    for (QTextBlock block = document()->findBlockByNumber(int(i)); block.isValid(); block = block.next(), ++i) {
        layOutIfNeeded(block, i);
        if (textTop(i) > clipBottom)
            break;
        if (block.isVisible())
            drawParagraph(painter, context, block, real(frame.top + textTop(i)));
    }
}

void LongTextLayout::drawParagraph(
    QPainter *painter, const PaintContext &context, const QTextBlock &block, qreal y) const
{
    const QTextLayout *layout = block.layout();
    const QPointF offset(0, y);
    // The paragraph is skipped when its text lies wholly outside the clip.
    const QRectF rect = layout->boundingRect().translated(offset + layout->position());
    if (context.clip.isValid() && (rect.bottom() < context.clip.y() || rect.top() > context.clip.bottom()))
        return;
    const QTextBlockFormat format = block.blockFormat();
    const QBrush background = format.background();
    if (background != Qt::NoBrush) {
        QRectF filled = rect;
        // Without a page width, the background reaches across the document's width, less the root
        // frame's right margin.
        if (document()->pageSize().width() <= 0)
            filled.setRight(documentSize().width() - document()->rootFrame()->frameFormat().rightMargin());
        // A horizontal rule's background brush is its colour, not a fill, so it is not filled
        // here.
        if (!format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            fillBackground(painter, filled, background, rect.topLeft());
    }

    QList<QTextLayout::FormatRange> selections;
    const int start = block.position();
    const int length = block.length();
    const QTextCharFormat *selected = nullptr;
    for (const Selection &range : context.selections) {
        // Ranges are made relative to the block. A block at 100 of length 20, under a selection
        // from 95 to 110, gets the range starting at -5 with a length of 15.
        const int from = range.cursor.selectionStart() - start;
        const int to = range.cursor.selectionEnd() - start;
        if (from < length && to > 0 && to > from) {
            selections.append({ from, to - from, range.format });
        } else if (!range.cursor.hasSelection() && range.format.hasProperty(QTextFormat::FullWidthSelection)
            && block.contains(range.cursor.position())) {
            // A whole line's selection needs only a position in it.
            const QTextLine line = layout->lineForTextPosition(range.cursor.position() - start);
            QTextLayout::FormatRange whole { line.textStart(), line.textLength(), range.format };
            // When the line reaches the block's last character, the range also takes the paragraph
            // separator, so the selection's width is drawn to the line's end: a length of 10
            // becomes 11 in a block of length 11.
            if (whole.start + whole.length == length - 1)
                ++whole.length;
            selections.append(whole);
        }
        // A selection that starts before the block and reaches into it also marks the list marker
        // as selected.
        if (from < 0 && to >= 1)
            selected = &range.format;
    }

    const QTextObject *list = document()->objectForFormat(format);
    if (list && list->format().toListFormat().style() != QTextListFormat::ListStyleUndefined)
        drawListMarker(painter, context, block, y, selected);

    // The painter's pen is kept and put back at the end. Text with no colour of its own is drawn
    // in the palette's text colour.
    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    layout->draw(painter, offset, selections, context.clip.isValid() ? context.clip : QRectF());
    // A cursor position below -1 is counted within the text being composed: -2 is the composed
    // text's start, so -5 gives preeditAreaPosition() + 3.
    const bool preedit = context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty();
    if ((context.cursorPosition >= start && context.cursorPosition < start + length) || preedit) {
        const int cursor = context.cursorPosition < -1 ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                                                        : context.cursorPosition - start;
        layout->drawCursor(painter, offset, cursor, m_cursorWidth);
    }
    // The rule's width may be a fraction of the paragraph's, and the rule is centred in it. An
    // empty paragraph (length 1, only its separator) gets it across its middle, and any other
    // paragraph at its bottom.
    if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        const qreal width = format.lengthProperty(QTextFormat::BlockTrailingHorizontalRulerWidth).value(rect.width());
        const QColor color = format.hasProperty(QTextFormat::BackgroundBrush)
            ? qvariant_cast<QBrush>(format.property(QTextFormat::BackgroundBrush)).color()
            : context.palette.color(QPalette::Inactive, QPalette::WindowText);
        painter->setPen(color);
        const qreal lineY = block.length() == 1 ? rect.top() + rect.height() / 2 : rect.bottom();
        const qreal middle = rect.left() + rect.width() / 2;
        painter->drawLine(QLineF(middle - width / 2, lineY, middle + width / 2, lineY));
    }
    painter->setPen(pen);
}

// The marker stands outside the first line, a space's width before it. Numbered styles use the
// item's text as the marker, and bullet styles a square a third of the line spacing on a side (6
// px at 18 px). Any other style draws nothing.
void LongTextLayout::drawListMarker(QPainter *painter, const PaintContext &context, const QTextBlock &block,
    qreal y, const QTextCharFormat *selection) const
{
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        return;
    const QTextBlockFormat format = block.blockFormat();
    const QTextCharFormat charFormat = block.charFormat();
    QFont font = charFormat.font();
    if (paintDevice())
        font = QFont(font, paintDevice());
    const QFontMetrics metrics(font);
    auto *list = static_cast<QTextList *>(document()->objectForFormat(format));
    int style = list->format().style();
    if (format.hasProperty(QTextFormat::ListStyle))
        style = format.intProperty(QTextFormat::ListStyle);
    const Qt::LayoutDirection direction = block.textDirection();
    const QRectF firstLine = layout->lineAt(0).naturalTextRect();
    // Rounded to whole pixels so the marker lines up with the glyphs. In right-to-left text it
    // starts at the line's right end.
    QPointF position = (QPointF(0, y) + layout->position()).toPoint() + firstLine.topLeft().toPoint();
    if (direction == Qt::RightToLeft)
        position.rx() += firstLine.width();

    QString itemText;
    QSizeF size;
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        itemText = list->itemText(block);
        size = QSizeF(metrics.horizontalAdvance(itemText), metrics.height());
        break;
    case QTextListFormat::ListSquare:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListDisc:
        size = QSizeF(metrics.lineSpacing() / 3, metrics.lineSpacing() / 3);
        break;
    default:
        return;
    }
    QRectF marker(position, size);
    qreal before = metrics.horizontalAdvance(u' ');
    // Left to right, the marker moves left by a space plus its own width. Right to left, it moves
    // right by a space. In both it is centred on the font's height.
    if (direction == Qt::LeftToRight)
        before = -before - size.width();
    marker.translate(before, (metrics.height() / 2) - (size.height() / 2));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool checkable = format.marker() != QTextBlockFormat::MarkerType::NoMarker;
    if (selection) {
        painter->setPen(QPen(selection->foreground(), 0));
        if (!checkable)
            painter->fillRect(marker, selection->background());
    } else {
        QBrush foreground = charFormat.foreground();
        if (foreground == Qt::NoBrush)
            foreground = context.palette.text();
        painter->setPen(QPen(foreground, 0));
    }
    if (checkable) {
        // A checkable item shifts the marker left and draws a box that many pixels larger on every
        // side: a line spacing of 18 gives 3, and a 6x6 marker gets a 12x12 box. A checked item
        // has a cross drawn in it with a 2 px pen.
        const int adjustment = metrics.lineSpacing() / 6;
        marker.adjust(-adjustment, 0, -adjustment, 0);
        const QRectF box = marker.adjusted(-adjustment, -adjustment, adjustment, adjustment);
        if (selection)
            painter->fillRect(box, selection->background());
        if (format.marker() == QTextBlockFormat::MarkerType::Checked) {
            painter->setPen(QPen(painter->pen().color(), 2));
            painter->drawLine(marker.topLeft(), marker.bottomRight());
            painter->drawLine(marker.topRight(), marker.bottomLeft());
            painter->setPen(QPen(painter->pen().color(), 0));
        }
        painter->drawRect(box);
    }
    // Bullets are left out of checkable items, as the box takes their place; numbers are drawn in
    // every item.
    switch (style) {
    case QTextListFormat::ListSquare:
        if (!checkable)
            painter->fillRect(marker, painter->pen().brush());
        break;
    case QTextListFormat::ListCircle:
        if (!checkable)
            painter->drawEllipse(marker);
        break;
    case QTextListFormat::ListDisc:
        if (!checkable) {
            painter->setBrush(painter->pen().brush());
            painter->setPen(Qt::NoPen);
            painter->drawEllipse(marker);
        }
        break;
    default: {
        // The number is laid out as a one-line text of its own, left-aligned, in the paragraph's
        // direction and the font fitted to the paint device.
        QTextLayout text(itemText, font, paintDevice());
        text.setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(direction);
        text.setTextOption(option);
        text.beginLayout();
        QTextLine line = text.createLine();
        if (line.isValid())
            line.setLeadingIncluded(true);
        text.endLayout();
        text.draw(painter, QPointF(marker.left(), position.y()));
        break;
    }
    }
    painter->restore();
}

// Turns an image name into a URL and fetches the document's resource for it. A name starting ":/"
// becomes a qrc URL, an absolute path a file URL, and anything else is taken as it stands. Pixmaps
// and images are converted, and raw bytes are decoded. When nothing usable comes back, Qt's own
// file icon stands in, so a missing picture still takes room.
QPixmap LongTextLayout::image(const QTextFormat &format) const
{
    // Named as Qt's image handler names them; never read from a file by that name.
    const QString name = format.toImageFormat().name();
    QUrl url(name);
    if (name.startsWith(QLatin1String(":/")))
        url = QUrl(QLatin1String("qrc") + name);
    else if (!QDir::isRelativePath(name))
        url = QUrl::fromLocalFile(name);
    const QVariant data = document()->resource(QTextDocument::ImageResource, url);
    QPixmap pixmap;
    if (data.userType() == QMetaType::QPixmap || data.userType() == QMetaType::QImage)
        pixmap = qvariant_cast<QPixmap>(data);
    else if (data.userType() == QMetaType::QByteArray)
        pixmap.loadFromData(data.toByteArray());
    if (pixmap.isNull())
        pixmap = QPixmap(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
    return pixmap;
}

// A missing dimension follows the picture's aspect ratio, from the pixmap's logical size. A
// 200x100 pixmap with a width of 50 given gets a height of 25, and with neither given it is
// 200x100. A pixmap with a device pixel ratio of 2, at 400x200, counts as 200x100. When a paint
// device is set, the size is multiplied by its scale.
QSizeF LongTextLayout::imageSize(const QTextFormat &format) const
{
    const QTextImageFormat image = format.toImageFormat();
    const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
    QSize size(qRound(image.width()), qRound(image.height()));
    QPixmap pixmap;
    if (!hasWidth || !hasHeight) {
        pixmap = this->image(format);
        const qreal width = pixmap.width() / pixmap.devicePixelRatio();
        const qreal height = pixmap.height() / pixmap.devicePixelRatio();
        if (!hasWidth)
            size.setWidth(hasHeight ? qRound(size.height() * (int(width) / qreal(int(height)))) : int(width));
        if (!hasHeight)
            size.setHeight(hasWidth ? qRound(size.width() * (int(height) / qreal(int(width)))) : int(height));
    }
    if (paintDevice()) {
        if (pixmap.isNull())
            pixmap = this->image(format);
        if (!pixmap.isNull())
            size *= scale();
    }
    return size;
}

// Only images are sized here; every other inline object goes to Qt's base layout.
void LongTextLayout::resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format)
{
    const QTextCharFormat charFormat = format.toCharFormat();
    if (charFormat.objectType() != QTextFormat::ImageObject) {
        QAbstractTextDocumentLayout::resizeInlineObject(item, posInDocument, format);
        return;
    }
    const QSizeF size = imageSize(format);
    item.setWidth(size.width());
    // A middle-aligned image is centred on half the x-height above the baseline: a height of 20
    // with an x-height of 8 gives an ascent of 12 and a descent of 8. Any other image sits on the
    // baseline.
    if (charFormat.verticalAlignment() == QTextCharFormat::AlignMiddle) {
        const qreal halfX = QFontMetrics(charFormat.font()).xHeight() / 2.;
        item.setAscent((size.height() + halfX) / 2.);
        item.setDescent((size.height() - halfX) / 2.);
    } else {
        item.setDescent(0);
        item.setAscent(size.height());
    }
}

void LongTextLayout::drawInlineObject(
    QPainter *painter, const QRectF &rect, QTextInlineObject object, int posInDocument, const QTextFormat &format)
{
    if (format.toCharFormat().objectType() != QTextFormat::ImageObject) {
        QAbstractTextDocumentLayout::drawInlineObject(painter, rect, object, posInDocument, format);
        return;
    }
    // The whole pixmap is scaled into the room the object was given.
    const QPixmap pixmap = image(format);
    painter->drawPixmap(rect, pixmap, pixmap.rect());
}

// Keeps the paragraph list in step with an edit. The blocks from the one at from to the one where
// the added text ends are new, and they stand in the place of as many old paragraphs as the change
// in block count allows.
void LongTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *document = this->document();
    const size_t count = size_t(document->blockCount());
    const size_t before = m_paragraphs.size();
    if (!canLayOut(*document)) {
        // Left to Qt's layout; until it takes over, its paragraphs are laid out as they are drawn.
        forget(count);
        Q_EMIT frameAdded();
        return;
    }
    // The document put in place, another page size, font or text option: every paragraph stays
    // where it stood until laid out again.
    if (charsRemoved == 0 && charsAdded == document->characterCount()) {
        if (before != count)
            forget(count);
        restart();
        return;
    }

    const QTextBlock first = document->findBlock(from);
    QTextBlock last = document->findBlock(from + charsAdded);
    if (!last.isValid())
        last = document->lastBlock();
    const size_t changedFrom = size_t(first.blockNumber());
    // From 10 blocks to 12, a change over blocks 3 to 5 (3 changed) replaces 3 - 2 = 1 old
    // paragraph with 3 new ones. A negative count, a span past the old end, or a null page size
    // makes the old sizes useless, so everything is started afresh.
    const size_t changed = size_t(last.blockNumber()) + 1 - changedFrom;
    const qint64 replaced = qint64(changed) - (qint64(count) - qint64(before));
    if (!first.isValid() || replaced < 0 || changedFrom + size_t(replaced) > before
        || document->pageSize().isNull()) {
        forget(count);
        restart();
        return;
    }
    // Taken before the list changes, to know what must be repainted.
    const qint64 oldTop = top(changedFrom);
    const qint64 oldHeight = contentHeight();
    // The paragraphs changed take the place of those they were.
    const auto at = m_paragraphs.begin() + qint64(changedFrom);
    // When a paragraph that goes was the widest, the widest width becomes unknown.
    for (auto it = at; it != at + replaced; ++it) {
        if (it->right >= m_widest)
            m_widest = -1;
    }
    if (replaced > qint64(changed)) {
        m_paragraphs.erase(at + qint64(changed), at + replaced);
    } else if (replaced < qint64(changed)) {
        m_paragraphs.insert(at + replaced, size_t(qint64(changed) - replaced), Paragraph {});
    }
    // Every changed paragraph gets a fresh entry, kept or newly inserted, and the tops from the
    // first of them on are stale.
    std::fill(m_paragraphs.begin() + qint64(changedFrom), m_paragraphs.begin() + qint64(changedFrom + changed),
        Paragraph {});
    m_tops.resize(count + 1);
    m_topsValid = std::min(m_topsValid, changedFrom);

    // Laid out now when few, so that the key shows at once; otherwise on later turns (those in sight
    // when drawn).
    const int characters = last.position() + last.length() - first.position();
    if (characters <= LongText::documentCharacters) {
        size_t i = changedFrom;
        for (QTextBlock block = first; i < changedFrom + changed; block = block.next(), ++i)
            layOut(block, i);
    } else {
        m_next = std::min(m_next, changedFrom);
        m_placedUpTo = std::min(m_placedUpTo, changedFrom);
        startTurns();
    }
    // The paragraph after them takes its margin from the last of them.
    const size_t next = changedFrom + changed;
    // The following paragraph's gap depends on the last changed one's bottom margin, so it is
    // recomputed.
    if (next < count) {
        Paragraph &paragraph = m_paragraphs[next];
        const QTextBlock block = last.next();
        const qint64 gap = block.isVisible() ? gapBefore(block, block.blockFormat()) : 0;
        if (gap != paragraph.gap) {
            paragraph.gap = gap;
            m_topsValid = std::min(m_topsValid, next);
        }
    }
    const qint64 height = contentHeight();
    const qreal y = real(frame().top + oldTop);
    // When the total height is unchanged, only the changed paragraphs are repainted; otherwise
    // everything from their top down.
    if (height == oldHeight)
        Q_EMIT update(QRectF(0, y, 1e9, real(top(next) - oldTop)));
    else
        Q_EMIT update(QRectF(0, y, 1e9, 1e9));
    tellSize();
}

// Drops every paragraph's sizes and every cache; a widest of -1 means unknown.
void LongTextLayout::forget(size_t count)
{
    m_paragraphs.assign(count, {});
    m_tops.resize(count + 1);
    m_topsValid = 0;
    m_placedUpTo = 0;
    m_widest = -1;
    m_next = 0;
}

// Sizes stay, so the page does not jump. Clearing "laid" makes the turns measure every paragraph
// again from the first.
void LongTextLayout::restart()
{
    for (Paragraph &paragraph : m_paragraphs)
        paragraph.laid = false;
    m_next = 0;
    m_sizeUntold = true;
    startTurns();
}

// A zero-interval timer runs turn on each pass of the event loop, which keeps the thread
// responsive. Nothing starts while the page size is null. const_cast lets const paths such as
// drawing start it.
void LongTextLayout::startTurns() const
{
    if (document()->pageSize().isNull())
        return;
    if (!m_timer.isActive())
        m_timer.start(0, const_cast<LongTextLayout *>(this));
}

// Other timers, such as the base layout's, go to the base class.
void LongTextLayout::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        turn();
    else
        QAbstractTextDocumentLayout::timerEvent(event);
}

// Lays out paragraphs that are not current, from m_next on, for at most stepNs per turn.
// Consecutive ones form a run, and dy sums how much each run changed the room it takes.
void LongTextLayout::turn()
{
    if (document()->pageSize().isNull()) {
        m_timer.stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const size_t count = m_paragraphs.size();
    // The runs of paragraphs laid out again, each with how far it moved what follows it.
    struct Run
    {
        size_t last = 0;
        qint64 dy = 0;
    };
    QList<Run> runs;
    size_t first = count;
    bool inRun = false;
    QTextBlock block = document()->findBlockByNumber(int(m_next));
    while (m_next < count && block.isValid() && clock.nsecsElapsed() < stepNs) {
        const Paragraph &paragraph = m_paragraphs[m_next];
        if (paragraph.laid) {
            inRun = false;
        } else {
            const qint64 before = paragraph.gap + paragraph.height;
            layOut(block, m_next);
            if (!inRun)
                runs.append(Run {});
            inRun = true;
            runs.last().last = m_next;
            runs.last().dy += paragraph.gap + paragraph.height - before;
            first = std::min(first, m_next);
        }
        ++m_next;
        block = block.next();
    }
    // Every paragraph the turns passed is laid out.
    m_placedUpTo = std::max(m_placedUpTo, m_next);
    // The timer stops at the document's end; an edit or a draw that finds stale paragraphs starts
    // it again.
    if (m_next >= count || !block.isValid())
        m_timer.stop();
    tellSize();
    if (first == count)
        return;
    const Frame frame = this->frame();
    // Everything from the first paragraph laid out down is repainted.
    Q_EMIT update(QRectF(0, real(frame.top + top(first)), 1e9, 1e9));
    // Where what followed each run stood once the runs before it moved it.
    for (const Run &run : std::as_const(runs)) {
        if (run.dy != 0)
            Q_EMIT moved(real(frame.top + top(run.last + 1) - run.dy), real(run.dy));
    }
}

// Always clears the pending flag, and signals only a size different from the last one told.
void LongTextLayout::tellSize()
{
    m_sizeUntold = false;
    const QSizeF size = documentSize();
    if (size == m_toldSize)
        return;
    m_toldSize = size;
    Q_EMIT documentSizeChanged(size);
}

bool LongTextLayout::event(QEvent *event)
{
    // Its turns stay with the thread it lays out for: a document handed to another thread to be freed
    // takes no timer along.
    if (event->type() == QEvent::ThreadChange)
        m_timer.stop();
    return QAbstractTextDocumentLayout::event(event);
}
