// SPDX-License-Identifier: MIT
#include "support/MainThreadSteps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <time.h>

namespace TestSupport {

namespace {

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}

void MainThreadSteps::run(const std::function<void()> &work)
{
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = threadCpuNs();
    work();
    const Step step { threadCpuNs() - cpuBefore, wall.nsecsElapsed() };
    ++m_count;
    if (step.cpuNs > m_longest.cpuNs)
        m_longest = step;
}

bool MainThreadSteps::turnUntil(const std::function<bool()> &done, int patienceMs)
{
    const QDeadlineTimer deadline(patienceMs);
    for (;;) {
        // A pass that does not wait, so that its wall-clock time is work only.
        run([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
}

void MainThreadSteps::reset()
{
    m_longest = {};
    m_count = 0;
}

}
