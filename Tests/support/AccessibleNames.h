// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QWidget;

namespace TestSupport {

// The visible controls under root (buttons, fields, sliders, lists, tab bars) that a screen reader
// would announce without a name, each as "class objectName".
QStringList unnamedControls(QWidget *root);

}
