// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

class QWidget;

// Where the program puts the windows it places, viewer and entry windows alike: the first one of a
// run at the top left of the primary screen's free area, each later one down and right of the one
// before, back at the top left where it would leave that area. Where the compositor places windows
// (Wayland) it places none.
class WindowCascade
{
public:
    // How far each window lies from the one before.
    static constexpr int offset = 22;

    // The one cascade of the run.
    static WindowCascade &shared();

    // Moves the window, already at its size, to its place in the cascade.
    void place(QWidget *window);

    // Only tests call it: the next window placed is the run's first again.
    void restart();

private:
    bool m_first = true;
    // Where the next window goes; null before the first one was placed.
    QPoint m_next;
};
