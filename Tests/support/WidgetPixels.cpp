// SPDX-License-Identifier: MIT
#include "support/WidgetPixels.h"

#include <QWidget>

namespace TestSupport {

QImage paintedPixels(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so that pixels the widget leaves unpainted stay apart from painted
    // ones.
    image.fill(Qt::transparent);
    // An empty region renders the whole widget; DrawChildren without DrawWindowBackground leaves
    // the background out.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}
