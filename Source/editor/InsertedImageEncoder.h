// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>

#include <utility>

class QTextEdit;

// Pictures inserted as images into a text view are encoded on a worker, so that the next save finds
// their PNG bytes kept by the text document instead of encoding them itself. Lives as long as the
// text view; results that arrive after it are dropped.
class InsertedImageEncoder : public QObject
{
public:
    explicit InsertedImageEncoder(QTextEdit *textView);

    // The images in the changed range that are neither kept nor being encoded go to a worker.
    void encodeInsertedImages(int position, int added);
    // While held, encoded images wait: another thread reads the document, and the images it keeps.
    void setHeld(bool held);

private:
    void imageEncoded(qint64 cacheKey, const QByteArray &png);

    QTextEdit *m_textView;
    // Cache keys of inserted images being encoded on a worker.
    QSet<qint64> m_encodingImages;
    bool m_held = false;
    QList<std::pair<qint64, QByteArray>> m_waiting;
};
