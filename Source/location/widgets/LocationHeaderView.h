// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The header's background over the map: white at 85 % in its top 40 points, fading out below.
class LocationHeaderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int bandHeight = 40;
    // The colour of the top band as it shows over the colour beneath.
    static QColor bandColorOver(const QColor &beneath);

    explicit LocationHeaderView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
