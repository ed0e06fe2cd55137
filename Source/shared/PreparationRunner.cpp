// SPDX-License-Identifier: MIT
#include "shared/PreparationRunner.h"

#include "platform/Progress.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

void PreparationRunner::runOnWorker(const std::function<void(const PreparationControl &control)> &work, int units,
    Progress *progress, Input input)
{
    std::optional<Progress> own;
    if (!progress && units > 0)
        progress = &own.emplace(units);
    // The worker's reports reach the progress through the calling thread's event queue; those still
    // queued when the call returns go with the relay.
    QObject relay;
    const QPointer<Progress> shownProgress(progress);
    QFuture<void> future = QtConcurrent::run([&work, &relay, shownProgress](QPromise<void> &promise) {
        PreparationControl control;
        control.progress = [&relay, shownProgress](int done, int) {
            QMetaObject::invokeMethod(
                &relay,
                [shownProgress, done] {
                    if (shownProgress)
                        shownProgress->setCompletedUnitCount(done);
                },
                Qt::QueuedConnection);
        };
        control.stopRequested = [&promise] { return promise.isCanceled(); };
        work(control);
    });
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec(input == Input::HeldBack ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    // The loop also ends when the program quits, and then turns no more: the worker stops after the
    // part under way, which is awaited here.
    if (!future.isFinished())
        future.cancel();
    future.waitForFinished();
}

PreparationControl PreparationRunner::stoppedAtOnce()
{
    PreparationControl control;
    control.stopRequested = [] { return true; };
    return control;
}
