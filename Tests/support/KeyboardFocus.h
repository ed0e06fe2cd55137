// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <Qt>

class QAccessibleInterface;
class QMenu;
class QWidget;

namespace TestSupport {

// Makes Qt's accessibility active, as a screen reader that runs does: the session's accessibility
// bus is started and Qt serves it. Until then Qt tells the tree of a view nothing of its items
// changing, and what the tree says of them goes stale. Call it before the first window shows; false
// when it is not active within the bound, in milliseconds.
bool listenAsScreenReader(int bound);

// What a screen reader is told has the focus below root: the deepest accessible whose state says
// focused (a painted row or day rather than its view); null when nothing below root has it.
QAccessibleInterface *focusedAccessible(QWidget *root);
// Its name; empty when nothing has the focus.
QString focusedAccessibleName(QWidget *root);

// A key pressed as the keyboard presses it: delivered to the application's focus widget (or the open
// popup), never to a widget the test picks.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The Menu key as the windowing system hands it to Qt: a context-menu event from the keyboard for the
// focus widget, at the middle of its cursor rectangle (a view's current item). A menu it opens runs
// its own event loop until it closes.
void pressMenuKey();
// With the menu open, Down until the item of that title is active, then the key (Right into a
// submenu, Return to choose it); false, with no key pressed, when no item of the menu has the title.
bool chooseWithKeys(QMenu *menu, const QString &title, Qt::Key key);

// The smallest rectangle holding every pixel that differs between two pictures of one size; an
// empty rectangle when none does. A focus ring drawn between two grabs shows as the area it covers.
QRect differingArea(const QImage &before, const QImage &after);

}
