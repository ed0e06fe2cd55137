// SPDX-License-Identifier: MIT
#include "platform/text/DocumentDisposal.h"

#include <QCoreApplication>
#include <QTextDocument>
#include <QTextFormat>
#include <QThread>

#include <algorithm>

namespace {

// The thread that frees documents, with an object that lives in it; made on first use and ended as
// the application goes, after the documents handed to it.
struct Disposer
{
    QThread *thread = nullptr;
    QObject *context = nullptr;
};

Disposer &disposer()
{
    static Disposer disposer;
    return disposer;
}

void endDisposer()
{
    Disposer &ending = disposer();
    if (!ending.thread)
        return;
    // Queued behind the documents already handed over.
    QObject *context = ending.context;
    QMetaObject::invokeMethod(
        context,
        [context] {
            delete context;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    ending.thread->wait();
    delete ending.thread;
    ending = {};
}

bool mayHoldPictures(const QTextDocument &document)
{
    const QList<QTextFormat> formats = document.allFormats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QTextFormat &format) { return format.isImageFormat(); });
}

}

void DocumentDisposal::dispose(std::unique_ptr<QTextDocument> document)
{
    if (!document)
        return;
    if (!QCoreApplication::instance() || document->characterCount() <= longDocumentCharacters
        || mayHoldPictures(*document)) {
        document.release()->deleteLater();
        return;
    }
    Disposer &ours = disposer();
    if (!ours.thread) {
        ours.thread = new QThread;
        ours.thread->setObjectName(QStringLiteral("Document disposal"));
        ours.context = new QObject;
        ours.context->moveToThread(ours.thread);
        ours.thread->start(QThread::LowPriority);
        qAddPostRoutine(endDisposer);
    }
    QTextDocument *given = document.release();
    given->moveToThread(ours.thread);
    QMetaObject::invokeMethod(ours.context, [given] { delete given; }, Qt::QueuedConnection);
}
