// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <memory>

class WindowController;

namespace TestSupport {

// A viewer window from the storyboard, not shown.
std::unique_ptr<WindowController> makeViewerWindow();

// The pane beside the entry list: the editor or a placard.
QWidget *rightPane(const WindowController &window);

} // namespace TestSupport
