// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// An event's title in one line of plain text: a title too wide for the label ends with "…", while
// text() keeps the whole title. It never asks for more width than the ellipsis.
class EventTitleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit EventTitleLabel(QWidget *parent = nullptr);

    // What is drawn at the present width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
