// SPDX-License-Identifier: MIT
#include "platform/widgets/WindowList.h"

#include <QApplication>
#include <QEvent>

WindowList &WindowList::shared()
{
    // Made at first use and kept until the application, its parent, deletes it.
    static WindowList *list = new WindowList;
    return *list;
}

WindowList::WindowList()
{
    // Without an application object there is no filter, and windows() falls back to the top-level
    // widgets alone.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        setParent(application);
        // An application-wide filter sees the show and activation events of every widget.
        application->installEventFilter(this);
    }
}

QList<QWidget *> WindowList::windows() const
{
    QList<QWidget *> windows;
    // Front to back. Deleted or hidden windows are skipped but stay in the list until bringToFront
    // prunes them.
    for (const QPointer<QWidget> &window : m_order) {
        if (window && window->isVisible())
            windows.append(window);
    }
    // Visible windows that were shown before the list existed come last.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        // Popups, tooltips and the desktop are never listed, and no window is listed twice.
        if (widget->isVisible() && !windows.contains(widget) && type != Qt::Popup && type != Qt::ToolTip
            && type != Qt::Desktop)
            windows.append(widget);
    }
    return windows;
}

void WindowList::bringToFront(QWidget *window)
{
    if (!window)
        return;
    // Dead entries and any earlier entry for this window are dropped, so each window appears at
    // most once.
    m_order.removeIf([window](const QPointer<QWidget> &entry) { return !entry || entry == window; });
    m_order.prepend(window);
}

bool WindowList::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::WindowActivate) {
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            const Qt::WindowType windowType = widget->windowType();
            // Only top-level windows count. Popups and tooltips never come to the front.
            if (widget->isWindow() && windowType != Qt::Popup && windowType != Qt::ToolTip)
                bringToFront(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}
