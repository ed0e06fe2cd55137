// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QPalette>

// The tray icon. The artwork is a template: only its shape counts. It is drawn in the palette's text
// colour inside a thin halo of the window colour, so that it stands out on a dark panel and on a
// light one whatever colour the tray host gives it.
class StatusItemImage
{
public:
    static QIcon icon(const QPalette &palette, const QString &artwork = QStringLiteral(":/helper/StatusMenuIcon.svg"));
    // One size of it.
    static QImage image(const QPalette &palette, const QString &artwork, int side);
};
