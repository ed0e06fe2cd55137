// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the program can know of the windowing system it runs on. A Wayland client can neither set
// nor read where its windows are: the compositor places them, and what Qt reports as a position
// there is made up. An X11 client (also under Xwayland) can do both.
class WindowSystem
{
public:
    // Whether window positions can be set and read on the running platform.
    static bool positionsWindows();
    // Whether a window's mask also cuts what the window shows (X11's shape), not only where clicks go
    // (Wayland).
    static bool masksCutWhatShows();
    // The name under which window frames are stored: "wayland" for every Wayland plugin of Qt, else
    // Qt's platform name ("xcb" for X11). Frames stored under another name hold positions that mean
    // nothing here.
    static QString platformName();
    // The same for a Qt platform plugin's name.
    static QString platformName(const QString &qtPlatform);
};
