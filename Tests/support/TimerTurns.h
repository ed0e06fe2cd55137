// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestSupport.h"

#include <QObject>
#include <QTimer>

#include <functional>

class ContentTextView;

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

    // Ends the step under way here and counts its CPU time apart from the others (longestSetAsideNs):
    // what the thread does from here to the next firing is a step of its own, bounded as any other.
    void setStepAside();
    qint64 longestSetAsideNs() const { return m_longestAsideNs; }
    // Sets aside what the thread does while the view takes a text, each time it does: the step up to
    // the replacement of its text storage, and from there to the end of the view's first paint after.
    void setAsideTextTaking(ContentTextView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer m_timer;
    Step m_last;
    qint64 m_longestNs = 0;
    qint64 m_longestAsideNs = 0;
    Step m_longestWall;
    int m_count = 0;
};

}
