// SPDX-License-Identifier: MIT
#include "platform/widgets/WindowFrameKeeper.h"

#include "platform/WindowSystem.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void WindowFrameKeeper::keepOnScreen(QWidget *window)
{
    if (!window || !WindowSystem::positionsWindows()
        || window->findChild<WindowFrameKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new WindowFrameKeeper(window);
}

WindowFrameKeeper::WindowFrameKeeper(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

QPoint WindowFrameKeeper::keptTopLeft(const QRect &frame, const QRect &available)
{
    QPoint topLeft = frame.topLeft();
    // The far edges first, so that a frame larger than the area keeps its top and left edges on it.
    if (frame.right() > available.right())
        topLeft.setX(available.right() + 1 - frame.width());
    if (frame.bottom() > available.bottom())
        topLeft.setY(available.bottom() + 1 - frame.height());
    topLeft.setX(qMax(topLeft.x(), available.left()));
    topLeft.setY(qMax(topLeft.y(), available.top()));
    return topLeft;
}

bool WindowFrameKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // The native window exists once the widget shows; its first exposure follows the framing.
        if (event->type() == QEvent::Show && m_window->windowHandle()) {
            m_shown = true;
            m_window->windowHandle()->installEventFilter(this);
        } else if (event->type() == QEvent::Hide) {
            m_shown = false;
        }
    } else if (m_window && watched == m_window->windowHandle() && event->type() == QEvent::Expose && m_shown
        && m_window->windowHandle()->isExposed()) {
        m_shown = false;
        keep();
    }
    return QObject::eventFilter(watched, event);
}

void WindowFrameKeeper::keep()
{
    QScreen *screen = m_window->screen();
    if (!screen || (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect frame = m_window->frameGeometry();
    const QPoint topLeft = keptTopLeft(frame, screen->availableGeometry());
    if (topLeft != frame.topLeft())
        m_window->move(topLeft);
}
