// SPDX-License-Identifier: MIT
#include "support/ViewerWindowSupport.h"

#include "platform/widgets/SplitViewItem.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/SourceViewController.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"

namespace TestSupport {

std::unique_ptr<WindowController> makeViewerWindow(ViewerHost *host)
{
    // qobject_cast yields null when the storyboard answers something other than a
    // WindowController, so the pointer can be empty; the caller owns the window.
    return std::unique_ptr<WindowController>(qobject_cast<WindowController *>(
        ViewerStoryboard::instantiateController(ViewerStoryboard::Viewer, QStringLiteral("WindowController"), host)));
}

QWidget *rightPane(const WindowController &window)
{
    const QList<SplitViewItem *> items = window.noteSplitViewController()->splitViewItems();
    // Only a split view with exactly two items has a right pane; any other count gives null.
    return items.size() == 2 ? items.at(1)->viewController() : nullptr;
}

QStringList shownEventTitles(const SourceViewController &sidebar)
{
    QStringList titles;
    // An events() of nullopt, before the sidebar's first answer, reads as an empty list and gives
    // no titles.
    for (const CalendarEvent &event : sidebar.events().value_or(QList<CalendarEvent>()))
        titles << event.title;
    return titles;
}

} // namespace TestSupport
