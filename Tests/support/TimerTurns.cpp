// SPDX-License-Identifier: MIT
#include "support/TimerTurns.h"

#include "support/ThreadCpuTime.h"

#include "shared/widgets/ContentTextView.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>

namespace TestSupport {

namespace {

// Monotonic wall time, unaffected by changes to the system clock.
qint64 steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

// Both clocks are read at construction, so the first step runs from here to the first firing.
TimerTurns::TimerTurns(int intervalMs)
    : m_last { threadCpuNs(), steadyClockNs() }
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const Step now { threadCpuNs(), steadyClockNs() };
        // Each step runs from the last firing or setStepAside(), whichever came later; e.g. a
        // firing at 12 ms of CPU after a mark at 4 ms is an 8 ms step.
        const Step step { now.cpuNs - m_last.cpuNs, now.wallNs - m_last.wallNs };
        m_longestNs = std::max(m_longestNs, step.cpuNs);
        // The step that is longest by the wall clock is kept whole, with its own CPU time, not
        // paired with the longest CPU step.
        if (step.wallNs > m_longestWall.wallNs)
            m_longestWall = step;
        m_last = now;
        ++m_count;
    });
    m_timer.start();
}

void TimerTurns::setStepAside()
{
    const Step now { threadCpuNs(), steadyClockNs() };
    // This CPU time goes only to the set-aside maximum, and m_last restarts here so that the next
    // firing does not count it again.
    m_longestAsideNs = std::max(m_longestAsideNs, now.cpuNs - m_last.cpuNs);
    m_last = now;
}

void TimerTurns::setAsideTextTaking(ContentTextView *view)
{
    connect(view, &ContentTextView::textStorageReplaced, this, [this, view] {
        setStepAside();
        // The filter is installed after each replacement and removes itself at the first paint
        // after it.
        view->viewport()->installEventFilter(this);
    });
}

bool TimerTurns::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return false;
    // Painted now, within the paint under way, so that its end is seen.
    watched->removeEventFilter(this);
    // Delivering the paint here, inside the filter, lets setStepAside() run after it has ended;
    // returning true keeps Qt from delivering it a second time.
    QCoreApplication::sendEvent(watched, event);
    setStepAside();
    return true;
}

TimerTurns::Turned TimerTurns::during(const std::function<void()> &work)
{
    // The timer fires only while work runs the event loop; work that never turns it gives a count
    // of 0.
    const TimerTurns turns;
    work();
    return { turns.count(), turns.longestStepNs(), turns.longestWallStep() };
}

}
