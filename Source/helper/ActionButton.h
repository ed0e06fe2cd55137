// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QToolButton>

// An image-only pull-down button: a click opens its menu at once. It shows its pressed image while
// held and the pointing-hand cursor, and draws its image dimmed while disabled.
class ActionButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ActionButton(QWidget *parent = nullptr);

    void setButtonImage(const QImage &image, const QImage &highlightImage);
    QImage buttonImage() const { return m_image; }
    QImage highlightImage() const { return m_highlightImage; }
    // The image drawn now.
    QImage shownImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QImage m_highlightImage;
};
