// SPDX-License-Identifier: MIT
#include "library/ObjectExtensions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ObjectExtensions {

bool performOnMainThread(std::function<void()> work, bool waitUntilDone)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    if (waitUntilDone && QThread::currentThread() == application->thread()) {
        // A blocking queued call from the main thread would wait for itself.
        work();
        return true;
    }
    return QMetaObject::invokeMethod(
        application, std::move(work), waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

}
