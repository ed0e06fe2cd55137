// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Takes a window's content out of sight behind a shield and puts it back; the content keeps its
// state meanwhile.
class WindowCover
{
public:
    virtual ~WindowCover() = default;

    // The shield on show; null while the window is not covered.
    virtual QWidget *shield() const = 0;
    // Covers the window's content; false when already covered or there is nothing to cover.
    virtual bool cover() = 0;
    // Puts the covered content back; null when nothing was covered.
    virtual QWidget *uncover() = 0;
    // The shield's controls show while its window is active, its picture alone otherwise.
    virtual void showControls() = 0;
    virtual void hideControls() = 0;
};
