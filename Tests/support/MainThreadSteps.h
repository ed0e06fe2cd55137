// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>

namespace TestSupport {

// Times the main thread's work step by step: one pass of the event loop, or a piece of work a test
// runs where the event loop would (a timer firing from Clock::advance, a location fix). Each step is
// measured by the thread's CPU time, which another process beside the test does not lengthen, and by
// the wall clock, for benchmarks.
class MainThreadSteps
{
public:
    struct Step
    {
        qint64 cpuNs = 0;
        qint64 wallNs = 0;
    };

    void run(const std::function<void()> &work);
    // Turns the event loop pass by pass, at least once, until done() holds. False when it still does not
    // after patienceMs of wall-clock time: a bound for a hang, not a measure.
    bool turnUntil(const std::function<bool()> &done, int patienceMs = 60000);

    // The step that took the most CPU time since the last reset.
    Step longest() const { return m_longest; }
    int count() const { return m_count; }
    void reset();

private:
    Step m_longest;
    int m_count = 0;
};

}
