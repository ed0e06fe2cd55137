// SPDX-License-Identifier: MIT
#include "editor/NoteView.h"

#include <QPainter>

NoteView::NoteView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("NoteView"));
}

void NoteView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void NoteView::setHeaderColor(const QColor &color)
{
    m_headerColor = color;
    update();
}

void NoteView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    // The band lies along the view's own top, wherever the view sits in its parent.
    painter.fillRect(QRect(0, 0, width(), headerHeight), m_headerColor);
}
