// SPDX-License-Identifier: MIT
#include "support/TimerTurns.h"

#include "support/ThreadCpuTime.h"

#include <algorithm>
#include <chrono>

namespace TestSupport {

namespace {

qint64 steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

TimerTurns::TimerTurns(int intervalMs)
    : m_last { threadCpuNs(), steadyClockNs() }
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const Step now { threadCpuNs(), steadyClockNs() };
        const Step step { now.cpuNs - m_last.cpuNs, now.wallNs - m_last.wallNs };
        m_longestNs = std::max(m_longestNs, step.cpuNs);
        if (step.wallNs > m_longestWall.wallNs)
            m_longestWall = step;
        m_last = now;
        ++m_count;
    });
    m_timer.start();
}

TimerTurns::Turned TimerTurns::during(const std::function<void()> &work)
{
    const TimerTurns turns;
    work();
    return { turns.count(), turns.longestStepNs(), turns.longestWallStep() };
}

}
