// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestSupport.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace TestSupport {

// The turns of the event loop of the thread that makes it, as a timer firing every few milliseconds
// sees them while it exists: how often it fired, and the longest the thread worked between two
// firings, by the thread's CPU time (which another process beside the test does not lengthen: what
// tests bound), and beside it the longest step by the wall clock, which a thread blocked on a lock, a
// future or the disk lengthens too (what benchmarks print, with that step's CPU time).
class TimerTurns : public QObject
{
public:
    explicit TimerTurns(int intervalMs = 5);

    // The longest step a window's thread may take: 100 ms, and three times that under AddressSanitizer,
    // which slows the store's writes and the list's new rows several times over.
    static constexpr qint64 windowStepLimitNs = addressSanitizer ? 300'000'000 : 100'000'000;
    // Whether a step in which a view takes a long laid-out text is held to that limit: under
    // AddressSanitizer every allocation the text system makes then is recorded with its stack, ten
    // times what it costs the program, so the bound holds for the build users run.
    static constexpr bool boundsTextLayoutSteps = !addressSanitizer;

    // A step between two firings: the thread's CPU time and the wall-clock time it took.
    struct Step
    {
        qint64 cpuNs = 0;
        qint64 wallNs = 0;
    };
    // How often the thread turned while work ran, its longest step by CPU time, and its longest step by
    // the wall clock.
    struct Turned
    {
        int count = 0;
        qint64 longestStepNs = 0;
        Step longestWallStep;
    };
    static Turned during(const std::function<void()> &work);

    int count() const { return m_count; }
    qint64 longestStepNs() const { return m_longestNs; }
    Step longestWallStep() const { return m_longestWall; }

private:
    QTimer m_timer;
    Step m_last;
    qint64 m_longestNs = 0;
    Step m_longestWall;
    int m_count = 0;
};

}
