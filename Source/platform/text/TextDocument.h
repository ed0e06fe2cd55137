// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QTextDocument>

// A text document that never fetches a resource: its images come from addResource() and from
// data: URLs only. A plain QTextDocument reads any local file that an image name points at,
// which is wrong for text that arrived from outside. Use it wherever text is read or edited.
class TextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit TextDocument(QObject *parent = nullptr);

    // PNG bytes of the image resources held as images, by QImage::cacheKey() (an image that was
    // changed has another key), kept by the writer so that an unchanged image is not encoded
    // again at each save. The writer replaces the set with the one it used.
    const QHash<qint64, QByteArray> &encodedImages() const { return m_encodedImages; }
    void keepEncodedImages(QHash<qint64, QByteArray> images) const { m_encodedImages = std::move(images); }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    mutable QHash<qint64, QByteArray> m_encodedImages; // a cache: writing a const document fills it
};
