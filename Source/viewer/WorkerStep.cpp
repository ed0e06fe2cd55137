// SPDX-License-Identifier: MIT
#include "viewer/WorkerStep.h"

#include "platform/Progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>

#include <future>
#include <memory>

bool WorkerStep::run(const Work &work, Progress &progress)
{
    const QPointer<Progress> shownProgress(&progress);
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    auto stop = std::make_shared<std::atomic_bool>(false);
    // Set on this thread by what the worker posts last: the loop ended for the work, not for a quit.
    auto ended = std::make_shared<bool>(false);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QThreadPool::globalInstance()->start([&work, stop, ended, done, shownProgress, waiting] {
        work(*stop, [shownProgress](qint64 completed) {
            QMetaObject::invokeMethod(
                qApp,
                [shownProgress, completed] {
                    if (shownProgress)
                        shownProgress->setCompletedUnitCount(completed);
                },
                Qt::QueuedConnection);
        });
        // Posted before the work is reported done: until then the caller waits, with the loop there.
        QMetaObject::invokeMethod(
            qApp,
            [ended, waiting] {
                *ended = true;
                if (waiting)
                    waiting->quit();
            },
            Qt::QueuedConnection);
        done->set_value();
    });
    loop.exec();
    // The loop also ends when the program quits: the work is told to stop and awaited here.
    if (!*ended)
        *stop = true;
    finished.wait();
    return !*stop;
}
