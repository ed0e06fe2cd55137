// SPDX-License-Identifier: MIT
#include "viewer/AttachedPictures.h"

#include "platform/text/RtfFormat.h"
#include "platform/text/TextLimits.h"
#include "store/NoteManager.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <optional>

std::optional<QList<AttachedPictures::Picture>> AttachedPictures::read(
    const NoteManager &store, const QString &noteIdentifier, qint64 *leftOut)
{
    const std::optional<QStringList> read = store.attachments(noteIdentifier);
    if (!read)
        return std::nullopt;
    const QStringList &identifiers = *read;
    QStringList sealedIdentifiers;
    QList<QByteArray> sealed;
    qint64 missing = 0;
    for (const QString &identifier : identifiers) {
        if (const std::optional<QByteArray> data = store.sealedAttachmentData(identifier)) {
            sealedIdentifiers << identifier;
            sealed << *data;
        } else {
            ++missing;
        }
    }
    const QList<std::optional<QByteArray>> opened = store.openSealedDataList(sealed);
    QList<Picture> pictures;
    for (qsizetype i = 0; i < opened.size(); ++i) {
        const QString type = opened.at(i) && opened.at(i)->size() <= TextLimits::maxImageBytes
            ? RtfFormat::imageType(*opened.at(i))
            : QString();
        if (type.isEmpty()) {
            ++missing;
            continue;
        }
        pictures.append({ sealedIdentifiers.at(i) + u'.' + type, *opened.at(i) });
    }
    if (leftOut)
        *leftOut = missing;
    return pictures;
}

qint64 AttachedPictures::append(QTextDocument &document, const QList<Picture> &pictures, qreal maximumWidth)
{
    qint64 notAdded = 0;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const Picture &picture : pictures) {
        QBuffer buffer;
        buffer.setData(picture.data);
        QImageReader reader(&buffer);
        QSizeF size = reader.size();
        if (!size.isValid() || size.isEmpty()) {
            ++notAdded;
            continue;
        }
        if (maximumWidth > 0 && size.width() > maximumWidth)
            size *= maximumWidth / size.width();
        document.addResource(QTextDocument::ImageResource, QUrl(picture.name), picture.data);
        // An empty paragraph keeps the pictures apart from the text, as the editor shows them below it.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextImageFormat format;
        format.setName(picture.name);
        format.setWidth(size.width());
        format.setHeight(size.height());
        cursor.insertImage(format);
    }
    cursor.endEditBlock();
    return notAdded;
}
