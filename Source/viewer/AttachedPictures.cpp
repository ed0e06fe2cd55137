// SPDX-License-Identifier: MIT
#include "viewer/AttachedPictures.h"

#include "store/Attachment.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

QString AttachedPictures::fileName(const Attachment &attachment, const QString &kind)
{
    return attachment.identifier + u'.' + kind;
}

QString AttachedPictures::what(const Attachment &attachment)
{
    const QString name = attachment.filename.trimmed();
    return name.isEmpty() ? QStringLiteral("Its picture") : QStringLiteral("Its picture \u201c%1\u201d").arg(name);
}

void AttachedPictures::append(QTextDocument &document, const QList<Picture> &pictures, qreal maximumWidth)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const Picture &picture : pictures) {
        QSizeF size = picture.pixels;
        if (maximumWidth > 0 && size.width() > maximumWidth)
            size *= maximumWidth / size.width();
        document.addResource(QTextDocument::ImageResource, QUrl(picture.name), picture.resource);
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
}
