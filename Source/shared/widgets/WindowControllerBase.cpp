// SPDX-License-Identifier: MIT
#include "shared/widgets/WindowControllerBase.h"

#include "platform/widgets/WindowFrameKeeper.h"
#include "platform/widgets/WindowList.h"
#include "shared/widgets/ContentTextView.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>

WindowControllerBase::WindowControllerBase(QWidget *parent)
    : QMainWindow(parent)
{
    WindowFrameKeeper::keepOnScreen(this);
}

QMenu *WindowControllerBase::validatedMenu(QMenu *menu, std::function<bool(QAction *)> validate)
{
    // Separators and submenu entries are never touched, so they keep whatever enabled state is set
    // elsewhere.
    const auto isCommand = [](const QAction *item) { return !item->isSeparator() && !item->menu(); };
    connect(menu, &QMenu::aboutToShow, this, [this, menu, isCommand, validate = std::move(validate)] {
        // Brought to the front before validation, so the application's items validate against this
        // window.
        WindowList::shared().bringToFront(this);
        for (QAction *item : menu->actions()) {
            if (isCommand(item))
                item->setEnabled(validate(item));
        }
    });
    connect(menu, &QMenu::aboutToHide, this, [menu, isCommand] {
        for (QAction *item : menu->actions()) {
            if (isCommand(item))
                item->setEnabled(true);
        }
    });
    return menu;
}

void WindowControllerBase::closeEvent(QCloseEvent *event)
{
    // A later close after an accepted one is let through without asking or telling again, so
    // windowWillClose runs at most once.
    if (m_closed) {
        event->accept();
        return;
    }
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    // Marked closed before windowWillClose, so a close it sets off takes the early accept.
    m_closed = true;
    windowWillClose();
    event->accept();
}

void WindowControllerBase::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Any activation change that leaves the window inactive counts as resigning.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        windowDidBecomeKey();
    else if (event->type() == QEvent::ActivationChange)
        windowDidResignKey();
    else if (event->type() == QEvent::WindowStateChange && isMinimized())
        windowWillMiniaturize();
}

void WindowControllerBase::keyPressEvent(QKeyEvent *event)
{
    // For any other key this answers nothing and the base handler takes it; true moves focus
    // forward, false backward.
    if (const std::optional<bool> forward = ContentTextView::controlTabMovesForward(event)) {
        focusNextPrevChild(*forward);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
