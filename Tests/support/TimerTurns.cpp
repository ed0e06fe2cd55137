// SPDX-License-Identifier: MIT
#include "support/TimerTurns.h"

#include "support/ThreadCpuTime.h"

#include <algorithm>

namespace TestSupport {

TimerTurns::TimerTurns(int intervalMs)
    : m_lastNs(threadCpuNs())
{
    m_wall.start();
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = threadCpuNs();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
        const qint64 wall = m_wall.nsecsElapsed();
        m_longestWallNs = std::max(m_longestWallNs, wall - m_lastWallNs);
        m_lastWallNs = wall;
        ++m_count;
    });
    m_timer.start();
}

TimerTurns::Turned TimerTurns::during(const std::function<void()> &work)
{
    const TimerTurns turns;
    work();
    return { turns.count(), turns.longestStepNs() };
}

}
