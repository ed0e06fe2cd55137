// SPDX-License-Identifier: MIT
#include "shared/widgets/PopoverContentView.h"

#include "shared/widgets/PopoverBackgroundView.h"

#include <QEvent>

PopoverContentView::PopoverContentView(QWidget *parent)
    : QWidget(parent)
{
    insertBackgroundIfNeeded();
}

void PopoverContentView::specifyBackgroundColor(const QColor &color)
{
    if (!m_backgroundView)
        return;
    m_backgroundView->setBackgroundColor(color);
    m_backgroundView->update();
}

bool PopoverContentView::event(QEvent *event)
{
    switch (event->type()) {
    // Being placed in a window, and the last moment before a first show.
    case QEvent::ParentChange:
    case QEvent::Polish:
    case QEvent::Show:
        insertBackgroundIfNeeded();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PopoverContentView::insertBackgroundIfNeeded()
{
    if (m_backgroundView)
        return;
    // The frame is the window that holds the content; a view that is a window itself has none.
    QWidget *frame = window();
    if (frame == this)
        return;
    auto *background = new PopoverBackgroundView(frame);
    background->setGeometry(frame->rect());
    background->lower();
    background->show();
    frame->installEventFilter(this);
    m_backgroundView = background;
}

bool PopoverContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_backgroundView && watched == m_backgroundView->parentWidget())
        m_backgroundView->setGeometry(static_cast<QWidget *>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}
