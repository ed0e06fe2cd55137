// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class NoteManager;
class QTextDocument;

// The pictures attached to an entry with the paperclip, for an export or a printout that shows them
// after the entry's text.
class AttachedPictures
{
public:
    struct Picture
    {
        QString name; // a file name of its own: the attachment's identifier and the picture's kind
        QByteArray data;
    };

    // The entry's attached pictures in the order they were stored. leftOut counts those whose bytes could
    // not be read or are no picture of a kind the text can hold. None when the entry's attachments
    // cannot be read.
    static std::optional<QList<Picture>> read(
        const NoteManager &store, const QString &noteIdentifier, qint64 *leftOut = nullptr);

    // Appends the pictures at the end of document, each in a paragraph of its own after an empty one, no
    // wider than maximumWidth (in the document's image units); answers how many could not be added.
    static qint64 append(QTextDocument &document, const QList<Picture> &pictures, qreal maximumWidth);
};
