// SPDX-License-Identifier: MIT
#include "shared/widgets/WindowCascade.h"

#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

WindowCascade &WindowCascade::shared()
{
    static WindowCascade cascade;
    return cascade;
}

void WindowCascade::place(QWidget *window)
{
    if (!window || !WindowSystem::positionsWindows())
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), window->size());
    // Positions go to the frame (move): under a window manager the title bar then lands inside the
    // area instead of above it. The area's own top left keeps the window clear of a panel.
    if (m_first) {
        window->move(visible.topLeft());
        m_first = false;
    }
    if (!m_next.isNull()) {
        QPoint topLeft = m_next;
        if (!visible.adjusted(0, 0, -offset, -offset).contains(topLeft))
            topLeft = visible.topLeft();
        window->move(topLeft);
    }
    m_next = window->pos() + QPoint(offset, offset);
}

void WindowCascade::restart()
{
    m_first = true;
    m_next = QPoint();
}
