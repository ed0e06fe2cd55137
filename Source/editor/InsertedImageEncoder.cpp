// SPDX-License-Identifier: MIT
#include "editor/InsertedImageEncoder.h"

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"

#include <QApplication>
#include <QPointer>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QThreadPool>

// The encoder is a QObject child of the text view, so it is destroyed with it. Workers find out
// through their QPointer.
InsertedImageEncoder::InsertedImageEncoder(QTextEdit *textView)
    : QObject(textView)
    , m_textView(textView)
{ }

void InsertedImageEncoder::encodeInsertedImages(int position, int added)
{
    // Only a TextDocument keeps encoded images. Any other document makes this a no-op.
    const auto *document = qobject_cast<const TextDocument *>(m_textView->document());
    if (!document)
        return;
    const int end = position + added;
    // Walks the blocks from the one holding position up to end. For example, position 10 with 5
    // added gives end 15, and every block starting before 15 is visited.
    for (QTextBlock block = document->findBlock(position); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragments wholly outside [position, end) and text fragments are skipped.
            if (fragment.position() >= end || fragment.position() + fragment.length() <= position
                || !fragment.charFormat().isImageFormat())
                continue;
            // The image format's name, read as a URL, finds the picture among the document's
            // resources. Any resource that is not a QImage is passed by.
            const QVariant resource
                = document->resource(QTextDocument::ImageResource, QUrl(fragment.charFormat().toImageFormat().name()));
            if (resource.typeId() != QMetaType::QImage)
                continue;
            const QImage image = resource.value<QImage>();
            // The cache key is what identifies the picture, so one image inserted twice is encoded
            // once.
            const qint64 key = image.cacheKey();
            if (image.isNull() || m_encodingImages.contains(key) || document->encodedImages().contains(key))
                continue;
            // Marked before the worker starts, so a later change covering the same picture starts
            // no second encoding.
            m_encodingImages.insert(key);
            // The worker holds its own copy of the image and touches nothing else; the result comes
            // back through the application object, and is dropped when the encoder is gone.
            QThreadPool::globalInstance()->start([encoder = QPointer(this), image, key] {
                const QByteArray png = RichText::pngData(image);
                QMetaObject::invokeMethod(
                    qApp,
                    [encoder, key, png] {
                        if (encoder)
                            encoder->imageEncoded(key, png);
                    },
                    Qt::QueuedConnection);
            });
        }
    }
}

void InsertedImageEncoder::setHeld(bool held)
{
    m_held = held;
    if (held)
        return;
    // m_waiting is emptied before the replay, and because m_held is already false, each result is
    // stored rather than queued again.
    const QList<std::pair<qint64, QByteArray>> waiting = std::exchange(m_waiting, {});
    for (const auto &[cacheKey, png] : waiting)
        imageEncoded(cacheKey, png);
}

void InsertedImageEncoder::imageEncoded(qint64 cacheKey, const QByteArray &png)
{
    if (m_held) {
        m_waiting.append({ cacheKey, png });
        return;
    }
    // The key is dropped even for an empty result, so a failed encoding is tried again at the next
    // change that covers the picture.
    m_encodingImages.remove(cacheKey);
    const auto *document = qobject_cast<const TextDocument *>(m_textView->document());
    if (!document || png.isEmpty())
        return;
    // The whole map is copied, extended and handed back to the document.
    QHash<qint64, QByteArray> kept = document->encodedImages();
    kept.insert(cacheKey, png);
    document->keepEncodedImages(std::move(kept));
}
