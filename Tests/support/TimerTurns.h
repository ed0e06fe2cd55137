// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace TestSupport {

// The turns of the event loop of the thread that makes it, as a timer firing every few milliseconds
// sees them while it exists: how often it fired, and the longest the thread worked between two
// firings, by the thread's CPU time (which another process beside the test does not lengthen); for
// benchmarks, by the wall clock too (which counts what the thread waited for).
class TimerTurns : public QObject
{
public:
    explicit TimerTurns(int intervalMs = 5);

    // The longest step a window's thread may take: 100 ms, and three times that under AddressSanitizer,
    // which slows the store's writes and the list's new rows several times over.
    static constexpr qint64 windowStepLimitNs = addressSanitizer ? 300'000'000 : 100'000'000;

    // How often the thread turned while work ran, and its longest step.
    struct Turned
    {
        int count = 0;
        qint64 longestStepNs = 0;
    };
    static Turned during(const std::function<void()> &work);

    int count() const { return m_count; }
    qint64 longestStepNs() const { return m_longestNs; }
    qint64 longestWallStepNs() const { return m_longestWallNs; }

private:
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_lastWallNs = 0;
    qint64 m_longestWallNs = 0;
    int m_count = 0;
};

}
