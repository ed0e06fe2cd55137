// SPDX-License-Identifier: MIT
#include "platform/text/DocumentDisposal.h"

#include "platform/text/LongText.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTextDocument>
#include <QTextFormat>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// One worker of low priority frees the documents, one after another; made on first use and ended as
// the application goes, after the documents handed to it.
QThreadPool *&pool()
{
    static QThreadPool *pool = nullptr;
    return pool;
}

void endDisposals()
{
    delete std::exchange(pool(), nullptr);
}

QThreadPool &disposals()
{
    if (!pool()) {
        pool() = new QThreadPool;
        pool()->setObjectName(QStringLiteral("Document disposal"));
        pool()->setMaxThreadCount(1);
        pool()->setThreadPriority(QThread::LowPriority);
        qAddPostRoutine(endDisposals);
    }
    return *pool();
}

bool mayHoldPictures(const QTextDocument &document)
{
    const QList<QTextFormat> formats = document.allFormats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QTextFormat &format) { return format.isImageFormat(); });
}

}

QFuture<void> DocumentDisposal::dispose(std::unique_ptr<QTextDocument> document)
{
    if (!document)
        return QtFuture::makeReadyFuture();
    QTextDocument *given = document.release();
    if (!QCoreApplication::instance() || given->characterCount() <= LongText::documentCharacters
        || mayHoldPictures(*given)) {
        auto freed = std::make_shared<QPromise<void>>();
        freed->start();
        QObject::connect(given, &QObject::destroyed, [freed] { freed->finish(); });
        given->deleteLater();
        return freed->future();
    }
    // Of no thread until the worker frees it: no event or timer of it runs meanwhile.
    given->moveToThread(nullptr);
    return QtConcurrent::run(&disposals(), [given] { delete given; });
}
