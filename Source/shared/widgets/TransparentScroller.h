// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollBar>

// A vertical scroll bar with a fully transparent track and a thin dark-grey capsule for a knob, for
// styles whose scroll bars always show.
class TransparentScroller : public QScrollBar
{
    Q_OBJECT
public:
    explicit TransparentScroller(QWidget *parent = nullptr);

    // The knob's rectangle, as the style lays it out.
    QRect knobRect() const;
    // Whether the style's scroll bars always show (they do not fade in and out over the content).
    static bool stylePrefersLegacyScrollers(const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;
};
