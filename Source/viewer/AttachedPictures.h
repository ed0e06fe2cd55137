// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <QList>

struct Attachment;
class QTextDocument;

// The pictures attached to an entry with the paperclip, for an export or a printout that shows them
// after the entry's text.
class AttachedPictures
{
public:
    struct Picture
    {
        QString name; // a file name of its own: the attachment's identifier and the picture's kind
        QSize pixels;
        // What the text holds for it: the decoded image for a printout, or bytes that tell the
        // picture's kind for a text written out, whose picture file is written on its own.
        QVariant resource;
    };

    // The first bytes of a picture: enough to tell its kind (RtfFormat::imageType).
    static constexpr qint64 kindBytes = 64;

    // The picture's file name of its own for the kind (a file extension, RtfFormat::imageType).
    static QString fileName(const Attachment &attachment, const QString &kind);
    // The picture as the user knows it, for a reason in words: "Its picture “beach.jpg”" (the name
    // of the file it was attached from).
    static QString what(const Attachment &attachment);

    // The size a picture of pixels is shown at within maximum (in the document's image units; a 0 width
    // or height bounds nothing): its own, or made smaller to fit.
    static QSizeF shownSize(const QSize &pixels, const QSizeF &maximum);
    // Appends the pictures at the end of document, each in a paragraph of its own after an empty one,
    // within maximum. A picture without a resource is left for the document to load.
    static void append(QTextDocument &document, const QList<Picture> &pictures, const QSizeF &maximum);
};
