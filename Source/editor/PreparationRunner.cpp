// SPDX-License-Identifier: MIT
#include "editor/PreparationRunner.h"

#include "platform/Progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>

#include <future>

std::shared_ptr<PreparedSideFiles> PreparationRunner::run(Preparation preparation, int units)
{
    Progress progress(units);
    return run(std::move(preparation), progress);
}

std::shared_ptr<PreparedSideFiles> PreparationRunner::run(Preparation preparation, Progress &progress)
{
    const QPointer<Progress> shownProgress(&progress);
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    auto promise = std::make_shared<std::promise<std::shared_ptr<PreparedSideFiles>>>();
    std::future<std::shared_ptr<PreparedSideFiles>> prepared = promise->get_future();
    QThreadPool::globalInstance()->start([preparation = std::move(preparation), promise, shownProgress, waiting] {
        std::shared_ptr<PreparedSideFiles> files = preparation([shownProgress](int done, int) {
            QMetaObject::invokeMethod(
                qApp,
                [shownProgress, done] {
                    if (shownProgress)
                        shownProgress->setCompletedUnitCount(done);
                },
                Qt::QueuedConnection);
        });
        // Posted before the files are handed over: until then the caller waits, with the loop and the
        // progress still there.
        QMetaObject::invokeMethod(
            qApp,
            [waiting] {
                if (waiting)
                    waiting->quit();
            },
            Qt::QueuedConnection);
        promise->set_value(std::move(files));
    });
    loop.exec();
    // The loop also ends when the program quits: then the files are awaited here.
    return prepared.get();
}
