// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>

// The palette of both programs: every view takes its colours from here. Each colour is made once, on first
// use, and every read answers the same object.
struct StandardColors
{
    static const QColor &deepTeal();
    static const QColor &darkTeal();
    static const QColor &mediumTeal();
    static const QColor &teal();
    static const QColor &lightTeal();
    static const QColor &paleTeal();
    static const QColor &amber();

    static const QColor &gray80();
    static const QColor &gray20();
    static const QColor &gray85();
    static const QColor &gray85Translucent();
    static const QColor &gray65();
    static const QColor &gray13();
    static const QColor &gray50();
    static const QColor &gray90();

    // The toolkit's stock grey, for placeholder texts.
    static const QColor &systemGray();

    // The light look of popovers, pickers and tags, whatever the desktop's theme.
    static QPalette lightPalette();
};
