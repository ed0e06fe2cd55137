// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

// One item of the editor's attachment strip.
struct Slide
{
    QString attachmentIdentifier; // the attachment the item shows
    QImage thumbnailImage; // null when the thumbnail data is no image
    QString filename; // read to screen readers as plain text
};
