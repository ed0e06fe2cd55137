// SPDX-License-Identifier: MIT
#include "support/KeyboardFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace TestSupport {

namespace {

// A widget that has the focus only through its focus proxy (a scroll area's viewport) is not what a
// screen reader is told has it: the proxy is.
bool focusedThroughProxy(QAccessibleInterface *node)
{
    const auto *widget = qobject_cast<const QWidget *>(node->object());
    return widget && widget->focusProxy();
}

QAccessibleInterface *deepestFocused(QAccessibleInterface *node, int depth)
{
    if (!node || depth > 64)
        return nullptr;
    for (int i = 0, count = node->childCount(); i < count; ++i) {
        if (QAccessibleInterface *found = deepestFocused(node->child(i), depth + 1))
            return found;
    }
    return node->state().focused && !focusedThroughProxy(node) ? node : nullptr;
}

}

bool listenAsScreenReader(int bound)
{
    // Qt serves the bus it finds once a screen reader says it listens; this says so for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus"));
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, bound);
}

QAccessibleInterface *focusedAccessible(QWidget *root)
{
    return deepestFocused(QAccessible::queryAccessibleInterface(root), 0);
}

QString focusedAccessibleName(QWidget *root)
{
    QAccessibleInterface *focused = focusedAccessible(root);
    return focused ? focused->text(QAccessible::Name) : QString();
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // A null widget makes QTest deliver to the popup or the focus widget, as the keyboard does.
    QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
}

void pressMenuKey()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QPoint position = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, position, focus->mapToGlobal(position));
    QApplication::sendEvent(focus, &event);
}

QRect differingArea(const QImage &before, const QImage &after)
{
    if (before.size() != after.size())
        return QRect(QPoint(0, 0), after.size().expandedTo(before.size()));
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (lineA[x] != lineB[x])
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

bool chooseWithKeys(QMenu *menu, const QString &title, Qt::Key key)
{
    const auto at = [menu] { return menu->activeAction() ? menu->activeAction()->text() : QString(); };
    for (qsizetype step = 0; step <= menu->actions().size() && at() != title; ++step)
        QTest::keyClick(menu, Qt::Key_Down);
    if (at() != title)
        return false;
    QTest::keyClick(menu, key);
    return true;
}
}
