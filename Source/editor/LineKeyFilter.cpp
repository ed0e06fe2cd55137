// SPDX-License-Identifier: MIT
#include "editor/LineKeyFilter.h"

#include <QKeyEvent>

// The action is called on the GUI thread from eventFilter and must stay callable as long as the
// filter is installed.
LineKeyFilter::LineKeyFilter(std::function<void()> action, QObject *parent)
    : QObject(parent)
    , m_action(std::move(action))
{ }

bool LineKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_action();
            // Returning true swallows the key, so the watched widget never sees it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
