// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The separator row's line: black, across the middle of the row.
class LocationSeparatorLineView : public QWidget
{
    Q_OBJECT
public:
    explicit LocationSeparatorLineView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
