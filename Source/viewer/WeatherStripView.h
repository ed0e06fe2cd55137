// SPDX-License-Identifier: MIT
#pragma once

#include "shared/widgets/FlexibleBackgroundView.h"

// The sidebar's weather band: a plain backdrop that rings itself while the keyboard is on one of its
// controls.
class WeatherStripView : public FlexibleBackgroundView
{
    Q_OBJECT
public:
    explicit WeatherStripView(QWidget *parent = nullptr);

    // The focus is on the band or on one of its controls.
    bool hasFocusWithin() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
