// SPDX-License-Identifier: MIT
#include "shared/widgets/ClickableTextField.h"

#include "shared/StandardColors.h"
#include "shared/widgets/ClickableTextFieldAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextDocument>

#include <cmath>

ClickableTextField::ClickableTextField(QWidget *parent)
    : QLabel(parent)
{
    setUp();
}

// setUp runs before setText, so the plain-text format, mouse tracking and side margin are already
// in place when the first text arrives.
ClickableTextField::ClickableTextField(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setUp();
    setText(text);
}

void ClickableTextField::setUp()
{
    // The function-local static makes installFactory run once per process, when the first field is
    // built, however many fields follow. The comma expression yields true, so the call can
    // initialise a const.
    static const bool accessible = (QAccessible::installFactory(&ClickableTextFieldAccessible::factory), true);
    Q_UNUSED(accessible);
    // Tag and place names come from the user and a geocoder: never read them as markup.
    setTextFormat(Qt::PlainText);
    // Without tracking, mouseMoveEvent would come only while a button is held, and the hover
    // highlight could not follow the pointer.
    setMouseTracking(true);
    setSideMargin(m_sideMargin);
}

void ClickableTextField::setSideMargin(qreal margin)
{
    m_sideMargin = margin;
    const QMargins current = contentsMargins();
    // Only the left contents margin follows the side margin, rounded (5.0 gives 5 px); top, right
    // and bottom keep their values. highlightBounds uses the unrounded value.
    setContentsMargins(qRound(margin), current.top(), current.right(), current.bottom());
}

qreal ClickableTextField::textWidth() const
{
    // While the placeholder shows, its width stands in for the text's, so the hover and click area
    // covers the placeholder.
    if (isShowingPlaceholder())
        return fontMetrics().horizontalAdvance(m_placeholderText);
    // Markup is measured by laying it out with no document margin; setUp makes the format plain,
    // so this path runs only after setTextFormat changes it.
    if (textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()))) {
        QTextDocument document;
        document.setDefaultFont(font());
        document.setDocumentMargin(0);
        document.setHtml(text());
        return document.idealWidth();
    }
    // Plain text is as wide as its widest line; an empty text splits into one empty line and gives
    // 0.
    qreal widest = 0;
    for (const QString &line : text().split(QLatin1Char('\n')))
        widest = qMax(widest, qreal(fontMetrics().horizontalAdvance(line)));
    return widest;
}

QRect ClickableTextField::highlightBounds() const
{
    // The text width plus the side margin on both sides plus 3, capped at the field's width: text
    // 100 wide with margin 5 wants 113, and in a field 80 wide the rectangle is 80 wide. It starts
    // at x 0, so it covers the left margin.
    const qreal wanted = textWidth() + 2 * m_sideMargin + 3.0;
    return { 0, 0, int(std::ceil(qMin(wanted, qreal(width())))), height() };
}

void ClickableTextField::setTextColor(const QColor &color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void ClickableTextField::setHovering(bool hovering)
{
    // Repeated moves over the same area neither reset the cursor nor repaint.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // paintEvent tests this colour's alpha: a transparent colour means no fill is drawn.
    m_highlightColor = hovering ? QColor::fromRgbF(0.93f, 0.93f, 0.93f) : QColor(Qt::transparent);
    if (hovering) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
        // Leaving also undoes the pressed grey, even if no release came.
        setTextColor(StandardColors::gray20());
    }
    update();
}

void ClickableTextField::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    // Only in the active window, as over a link.
    setHovering(isActiveWindow() && highlightBounds().contains(event->position().toPoint()));
}

void ClickableTextField::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setHovering(false);
}

void ClickableTextField::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    // A press beside the text, inside the field, reaches QLabel but sends no click and leaves the
    // colour alone.
    if (!highlightBounds().contains(event->position().toPoint()))
        return;
    setTextColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    m_pressed = true;
    // The click is sent on press, not on release.
    Q_EMIT clicked();
}

void ClickableTextField::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        Q_EMIT clicked();
        event->accept();
        return;
    }
    // Any other key goes to QLabel as usual.
    QLabel::keyPressEvent(event);
}

void ClickableTextField::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    m_pressed = false;
    // The release restores the colour wherever the pointer is, even after a press outside the
    // text.
    setTextColor(StandardColors::gray20());
}

void ClickableTextField::paintEvent(QPaintEvent *event)
{
    // A painter is made here only when there is a fill or a ring to draw.
    if (m_highlightColor.alpha() != 0 || hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(highlightBounds()), 3.0, 3.0);
        if (m_highlightColor.alpha() != 0)
            painter.fillPath(highlight, m_highlightColor);
        // The keyboard focus: a ring in the highlight colour inside the hover area.
        if (hasFocus()) {
            QPainterPath ring;
            // Inset by 1 px, the 2 px pen centred on the path reaches exactly the edge of
            // highlightBounds and no further.
            ring.addRoundedRect(QRectF(highlightBounds()).adjusted(1, 1, -1, -1), 3.0, 3.0);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
            painter.drawPath(ring);
        }
    }
    // The placeholder replaces QLabel's drawing and always uses the system grey, not the palette's
    // text colour.
    if (isShowingPlaceholder()) {
        QPainter painter(this);
        painter.setPen(StandardColors::systemGray());
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, m_placeholderText);
        return;
    }
    if (!m_elidesText) {
        QLabel::paintEvent(event);
        return;
    }
    // The elided text is drawn by hand on one line, coloured from the Active or Disabled palette
    // group by whether the field is enabled.
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

void ClickableTextField::setElidesText(bool elides)
{
    m_elidesText = elides;
    updateGeometry();
    update();
}

QString ClickableTextField::shownText() const
{
    // Elision uses the contents width, which leaves out the side margin.
    return m_elidesText ? fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()) : text();
}

QSize ClickableTextField::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    // An empty field keeps the placeholder's height, so it does not collapse.
    if (isShowingPlaceholder())
        hint.setHeight(qMax(hint.height(), sizeHint().height()));
    if (!m_elidesText)
        return hint;
    // As narrow as the ellipsis: the text gives way instead of widening the layout.
    return QSize(contentsMargins().left() + contentsMargins().right()
            + fontMetrics().horizontalAdvance(QStringLiteral("\u2026")),
        hint.height());
}

QSize ClickableTextField::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    if (!isShowingPlaceholder())
        return hint;
    // As tall and as wide as the placeholder: an empty line is still a line to click.
    const QMargins margins = contentsMargins();
    // Here textWidth measures the placeholder. Its width and one line's height each add the
    // contents margins and QLabel's margin() on both sides.
    return QSize(qMax(hint.width(), int(std::ceil(textWidth())) + margins.left() + margins.right() + 2 * margin()),
        qMax(hint.height(), fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()));
}

void ClickableTextField::setPlaceholderText(const QString &placeholder)
{
    m_placeholderText = placeholder;
    // Screen readers then also hear the placeholder as the description.
    setAccessibleDescription(placeholder);
    // The size hints depend on the placeholder, so the layout is asked to ask again.
    updateGeometry();
    update();
}

void ClickableTextField::clearHighlight()
{
    // What a leave and a release would have done.
    setHovering(false);
    // The colour is reset only if a press had left it grey.
    if (m_pressed)
        setTextColor(StandardColors::gray20());
    m_pressed = false;
}
