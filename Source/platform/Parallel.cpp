// SPDX-License-Identifier: MIT
#include "platform/Parallel.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace Parallel {

namespace {

// Threads kept from call to call: starting and ending a thread for each call costs more than a short
// call's work (a search keystroke makes two). Never destroyed, so that nothing waits on it at exit.
QThreadPool &helpers()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

}

void forEachIndex(qsizetype count, const std::function<void(qsizetype)> &work)
{
    if (count <= 0)
        return;
    std::atomic<qsizetype> next = 0;
    const auto drain = [&] {
        for (qsizetype index = next++; index < count; index = next++)
            work(index);
    };
    const qsizetype wanted = qMin(count, qsizetype(qMax(1, QThread::idealThreadCount()))) - 1;
    QSemaphore finished;
    int started = 0;
    // Only threads free at once take part: a call made from within another call's work must not
    // wait for helpers that are all busy with the call around it.
    while (started < wanted && helpers().tryStart([&] {
        drain();
        finished.release();
    }))
        ++started;
    drain();
    finished.acquire(started);
}

}
