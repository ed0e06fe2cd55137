// SPDX-License-Identifier: MIT
#include "platform/text/DocumentDisposal.h"

#include "platform/text/LongText.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPromise>
#include <QTextDocument>
#include <QTextFormat>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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

// The timers of an object, taken from its thread to be given to the one that frees it.
struct TakenTimers
{
    QObject *object;
    QList<QAbstractEventDispatcher::TimerInfo> timers;
};

// Qt hands an object's timers to the thread it moves to by a queued call, which a document freed
// before that thread turns never gets: the list it sends is lost, and the timers, stopped as the
// document goes, are unknown to the thread they stop on. Its layout's timers run while it lays out in
// steps: they are taken here and given to the worker.
std::vector<TakenTimers> takeTimers(QObject *document)
{
    std::vector<TakenTimers> taken;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return taken;
    QList<QObject *> objects = document->findChildren<QObject *>();
    objects.prepend(document);
    for (QObject *object : std::as_const(objects)) {
        QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(object);
        if (timers.isEmpty())
            continue;
        dispatcher->unregisterTimers(object);
        taken.push_back({ object, std::move(timers) });
    }
    return taken;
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
    std::vector<TakenTimers> timers = takeTimers(given);
    given->moveToThread(nullptr);
    return QtConcurrent::run(&disposals(), [given, timers = std::move(timers)] {
        // The worker runs no event loop: the timers are only there to be stopped as the document goes.
        given->moveToThread(QThread::currentThread());
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
            for (const TakenTimers &taken : timers) {
                for (const QAbstractEventDispatcher::TimerInfo &timer : taken.timers)
                    dispatcher->registerTimer(timer.timerId, timer.interval, timer.timerType, taken.object);
            }
        }
        delete given;
    });
}
