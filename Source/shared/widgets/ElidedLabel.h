// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A one-line plain-text label that ends with "…" when its text is wider than the label. text() keeps
// the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // What is drawn at the present width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
