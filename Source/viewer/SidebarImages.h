// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

// The sidebar's named images. A name may end in a size such as "18x18" ("SourceUnfiled18x18"): the
// artwork without the suffix is then drawn at that size, else at its own size. The images are made
// for the device pixel ratio given. A null image for an unknown name.
class SidebarImages
{
public:
    static QImage named(const QString &name, qreal devicePixelRatio = 1.0);
};
