// SPDX-License-Identifier: MIT
#include "helper/ActionButton.h"

#include <QPainter>

ActionButton::ActionButton(QWidget *parent)
    : QToolButton(parent)
{
    // The menu opens on the press, without waiting for a hold or an arrow.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Clicking never takes keyboard focus from the window's fields.
    setFocusPolicy(Qt::NoFocus);
}

void ActionButton::setButtonImage(const QImage &image, const QImage &highlightImage)
{
    m_image = image;
    m_highlightImage = highlightImage;
    // The size hint depends on the image, so the layout is asked to look again.
    updateGeometry();
    update();
}

QImage ActionButton::shownImage() const
{
    // Falls back to the normal image while held if no highlight image was given.
    return isDown() && !m_highlightImage.isNull() ? m_highlightImage : m_image;
}

QSize ActionButton::sizeHint() const
{
    if (m_image.isNull())
        return QToolButton::sizeHint();
    // The size is in device-independent pixels. Example: a 64×64 image at ratio 2 asks for 32×32.
    return (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
}

void ActionButton::paintEvent(QPaintEvent *)
{
    const QImage image = shownImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    // A disabled button shows the same image at half opacity.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    // Drawn centred at its own size, whatever size the button is given.
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
}
