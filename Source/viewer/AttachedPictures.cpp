// SPDX-License-Identifier: MIT
#include "viewer/AttachedPictures.h"

#include "store/Attachment.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

QString AttachedPictures::fileName(const Attachment &attachment, const QString &kind)
{
    // An identifier abc and kind png give abc.png.
    return attachment.identifier + u'.' + kind;
}

QString AttachedPictures::what(const Attachment &attachment)
{
    // A name of only spaces counts as none and gets the wording without a name.
    const QString name = attachment.filename.trimmed();
    return name.isEmpty() ? QStringLiteral("Its picture") : QStringLiteral("Its picture \u201c%1\u201d").arg(name);
}

QSizeF AttachedPictures::shownSize(const QSize &pixels, const QSizeF &maximum)
{
    // Width is fitted first, then height, each by one factor on both sides, keeping the aspect
    // ratio; a picture is never enlarged. 2000×1000 within 500×400: width factor 0.25 gives
    // 500×250, whose height fits.
    QSizeF size = pixels;
    if (maximum.width() > 0 && size.width() > maximum.width())
        size *= maximum.width() / size.width();
    if (maximum.height() > 0 && size.height() > maximum.height())
        size *= maximum.height() / size.height();
    return size;
}

void AttachedPictures::append(QTextDocument &document, const QList<Picture> &pictures, const QSizeF &maximum)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The edit block makes every insertion one undo step.
    cursor.beginEditBlock();
    for (const Picture &picture : pictures) {
        const QSizeF size = shownSize(picture.pixels, maximum);
        // Registered under the picture's name, which the image format below names, so the document
        // finds it without loading.
        if (picture.resource.isValid())
            document.addResource(QTextDocument::ImageResource, QUrl(picture.name), picture.resource);
        // An empty paragraph keeps the pictures apart from the text, as the editor shows them below it.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        // This second block is the paragraph that holds the picture.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextImageFormat format;
        format.setName(picture.name);
        // The format's size, not the image's own, sets the size shown.
        format.setWidth(size.width());
        format.setHeight(size.height());
        cursor.insertImage(format);
    }
    cursor.endEditBlock();
}
