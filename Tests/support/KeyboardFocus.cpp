// SPDX-License-Identifier: MIT
#include "support/KeyboardFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace TestSupport {

namespace {

QAccessibleInterface *deepestFocused(QAccessibleInterface *node, int depth)
{
    if (!node || depth > 64)
        return nullptr;
    for (int i = 0, count = node->childCount(); i < count; ++i) {
        if (QAccessibleInterface *found = deepestFocused(node->child(i), depth + 1))
            return found;
    }
    return node->state().focused ? node : nullptr;
}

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

}
