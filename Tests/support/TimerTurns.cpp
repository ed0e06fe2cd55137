// SPDX-License-Identifier: MIT
#include "support/TimerTurns.h"

#include <algorithm>
#include <time.h>

namespace TestSupport {

namespace {

qint64 threadCpuNow()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}

TimerTurns::TimerTurns(int intervalMs)
    : m_lastNs(threadCpuNow())
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = threadCpuNow();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
        ++m_count;
    });
    m_timer.start();
}

}
