// SPDX-License-Identifier: MIT
#include "viewer/EventTitleLabel.h"

#include <QPainter>

EventTitleLabel::EventTitleLabel(QWidget *parent)
    : QLabel(parent)
{
    // Plain text shows markup in a title as it stands.
    setTextFormat(Qt::PlainText);
}

QString EventTitleLabel::shownText() const
{
    // Cut to the contents width; text() keeps the whole title.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize EventTitleLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Margins plus the ellipsis width, so a layout may shrink the label until only "…" shows.
    return QSize(margins.left() + margins.right() + fontMetrics().horizontalAdvance(QStringLiteral("\u2026")),
        QLabel::minimumSizeHint().height());
}

void EventTitleLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Draws the cut text itself, in one line, with the label's alignment instead of QLabel's own
    // painting.
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
