// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>
#include <QWidget>

// An image view that fills its whole bounds with its picture without distorting it: it shows the
// centred part of the picture that has the view's proportions, cropped anew at every paint, so a
// resize needs no new picture. No picture, or no area on either side, shows nothing.
class ScaleImageView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    QPixmap image() const { return m_image; }
    // A null picture empties the view.
    void setImage(const QPixmap &picture);

    // The part of a picture of `picture` size shown in a view of `view` size; empty when either has no area.
    static QRectF cropRect(const QSizeF &picture, const QSizeF &view);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
};
