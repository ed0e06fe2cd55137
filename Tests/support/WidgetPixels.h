// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

class QWidget;

namespace TestSupport {

// What a widget paints, children included, on a transparent image: unlike QWidget::grab(), without the
// window background a widget gets when it is drawn on its own.
QImage paintedPixels(QWidget *widget);

}
