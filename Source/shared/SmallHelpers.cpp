// SPDX-License-Identifier: MIT
#include "shared/SmallHelpers.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

// Whole milliseconds, rounded up so the closure never runs early.
qint64 delayInMilliseconds(double seconds)
{
    if (!(seconds > 0)) // also NaN
        return 0;
    constexpr double longest = double(std::numeric_limits<int>::max());
    return qint64(std::min(std::ceil(seconds * 1000.0), longest));
}

}

void delayOnMainQueue(double seconds, const QObject *receiver, std::function<void()> closure)
{
    const qint64 msecs = delayInMilliseconds(seconds);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        ClockTimer::singleShot(msecs, receiver, std::move(closure));
        return;
    }
    // From another thread: start the timer on the main thread, still guarded by the receiver.
    QPointer<const QObject> guard(receiver);
    QMetaObject::invokeMethod(
        application,
        [msecs, guard, hasReceiver = receiver != nullptr, closure = std::move(closure)]() mutable {
            if (hasReceiver && !guard)
                return;
            ClockTimer::singleShot(msecs, guard.data(), std::move(closure));
        },
        Qt::QueuedConnection);
}
