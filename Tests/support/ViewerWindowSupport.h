// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class SourceViewController;
class ViewerHost;
class WindowController;

namespace TestSupport {

// A viewer window from the storyboard, not shown, answering to the host (an AppDelegate) when given.
std::unique_ptr<WindowController> makeViewerWindow(ViewerHost *host = nullptr);

// The pane beside the entry list: the editor or a placard.
QWidget *rightPane(const WindowController &window);

// The titles of today's events the sidebar shows, in its order; none before its first answer.
QStringList shownEventTitles(const SourceViewController &sidebar);

} // namespace TestSupport
