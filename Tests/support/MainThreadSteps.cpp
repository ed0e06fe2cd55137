// SPDX-License-Identifier: MIT
#include "support/MainThreadSteps.h"

#include "support/ThreadCpuTime.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

namespace TestSupport {

// Measures the work by the thread's CPU time and by the wall clock. It counts every step, and a
// step replaces the longest only with strictly more CPU time, so on a tie the earlier step stays.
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
        // done() is checked before the deadline, so a pass that finishes the job after patienceMs
        // still returns true.
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // The pause lies outside run, so idle time is in no step.
        QThread::usleep(200);
    }
}

void MainThreadSteps::reset()
{
    m_longest = {};
    m_count = 0;
}

}
