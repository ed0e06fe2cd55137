// SPDX-License-Identifier: MIT
#include "shared/widgets/PopoverBackgroundView.h"

#include "platform/widgets/Popover.h"
#include "shared/StandardColors.h"

#include <QPainter>

PopoverBackgroundView::PopoverBackgroundView(QWidget *parent)
    : QWidget(parent)
    , m_backgroundColor(StandardColors::gray13())
{
    setObjectName(QStringLiteral("PopoverBackgroundView"));
    // Clicks pass through to the content stacked above it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopoverBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (const auto *popover = qobject_cast<const Popover *>(parentWidget())) {
        // With no pen the path gets no stroked edge, only its fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backgroundColor);
        // The view lies over the whole popover, so the outline is already in its coordinates.
        painter.drawPath(popover->outlinePath().translated(-pos()));
        // The arrow is drawn after the outline, so its colour covers the body colour wherever the
        // two paths overlap.
        if (popover->arrowColor().isValid()) {
            painter.setBrush(popover->arrowColor());
            painter.drawPath(popover->arrowPath().translated(-pos()));
        }
    } else {
        // Without a `Popover` parent there is no outline to follow, so the whole bounds are
        // filled.
        painter.fillRect(rect(), m_backgroundColor);
    }
}
