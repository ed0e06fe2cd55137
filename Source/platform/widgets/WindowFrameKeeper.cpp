// SPDX-License-Identifier: MIT
#include "platform/widgets/WindowFrameKeeper.h"

#include "platform/WindowSystem.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

void WindowFrameKeeper::keepOnScreen(QWidget *window)
{
    // Only one keeper per window: a direct child keeper already present means the window is
    // watched.
    if (!window || !WindowSystem::positionsWindows()
        || window->findChild<WindowFrameKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // Parented to the window, so the keeper lives and dies with it.
    new WindowFrameKeeper(window);
}

WindowFrameKeeper::WindowFrameKeeper(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    // Single-shot: each retry is started again by keep() while the frame is still unknown.
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &WindowFrameKeeper::keep);
}

QPoint WindowFrameKeeper::keptTopLeft(const QRect &frame, const QRect &available)
{
    // For example, with free area (0,0) 1920×1080 and a frame at (1800,-20) sized 400×300, x
    // becomes 1520 and y becomes 0.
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

bool WindowFrameKeeper::titleBarReachable(const QRect &frame, int titleBarHeight, const QList<QRect> &availableAreas)
{
    // At least one pixel high, so a zero title bar height still tests the frame's top row.
    const QRect titleBar(frame.left(), frame.top(), frame.width(), qMax(1, titleBarHeight));
    const int wanted = qMin(reachableWidth, titleBar.width());
    return std::any_of(availableAreas.cbegin(), availableAreas.cend(), [&](const QRect &available) {
        const QRect reachable = titleBar & available;
        // The title bar's whole height and enough of its width must fall within a single area. A
        // frame 60 wide needs all 60.
        return reachable.height() == titleBar.height() && reachable.width() >= wanted;
    });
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
        // Cleared so that only the first exposure after each showing is kept, with a fresh count
        // of retries.
        m_shown = false;
        m_retries = 0;
        keep();
    }
    return QObject::eventFilter(watched, event);
}

void WindowFrameKeeper::keep()
{
    QWindow *window = m_window ? m_window->windowHandle() : nullptr;
    QScreen *screen = m_window ? m_window->screen() : nullptr;
    if (!window || !screen || !m_window->isVisible()
        || (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // A maximised, full-screen, hidden or screenless window is left alone. From then on it
        // counts as placed by the user.
        m_placedByProgram = false;
        return;
    }
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    // No margins at all, or a frame not enclosing the content, means the window manager has not
    // finished framing.
    if (frame == content || !frame.contains(content)) {
        // Not framed yet, or framed with margins measured before the frame had its size.
        if (m_retries++ < maximumRetries)
            m_retry.start();
        else
            m_placedByProgram = false;
        return;
    }
    // Read and cleared in one step, so only the first kept showing is moved in unconditionally.
    const bool placedByProgram = std::exchange(m_placedByProgram, false);
    if (!placedByProgram) {
        QList<QRect> areas;
        // Every screen of the virtual desktop counts, so a window spanning two screens stays where
        // it is.
        for (const QScreen *each : screen->virtualSiblings())
            areas.append(each->availableGeometry());
        // The title bar's height is the top margin between the frame and the content.
        if (titleBarReachable(frame, content.top() - frame.top(), areas))
            return;
    }
    // A moved window goes wholly into its current screen's free area.
    const QPoint topLeft = keptTopLeft(frame, screen->availableGeometry());
    // The window's own place, which the window manager keeps as asked.
    if (topLeft != frame.topLeft())
        window->setPosition(content.topLeft() + (topLeft - frame.topLeft()));
}
