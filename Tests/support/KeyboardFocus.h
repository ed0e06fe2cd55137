// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <Qt>

class QAccessibleInterface;
class QWidget;

namespace TestSupport {

// What a screen reader is told has the focus below root: the deepest accessible whose state says
// focused (a painted row or day rather than its view); null when nothing below root has it.
QAccessibleInterface *focusedAccessible(QWidget *root);
// Its name; empty when nothing has the focus.
QString focusedAccessibleName(QWidget *root);

// A key pressed as the keyboard presses it: delivered to the application's focus widget (or the open
// popup), never to a widget the test picks.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The smallest rectangle holding every pixel that differs between two pictures of one size; an
// empty rectangle when none does. A focus ring drawn between two grabs shows as the area it covers.
QRect differingArea(const QImage &before, const QImage &after);

}
