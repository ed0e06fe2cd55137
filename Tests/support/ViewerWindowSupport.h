// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <memory>

class ViewerHost;
class WindowController;

namespace TestSupport {

// A viewer window from the storyboard, not shown, answering to the host (an AppDelegate) when given.
std::unique_ptr<WindowController> makeViewerWindow(ViewerHost *host = nullptr);

// The pane beside the entry list: the editor or a placard.
QWidget *rightPane(const WindowController &window);

} // namespace TestSupport
