// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the wall clock is set (by hand, by time sync stepping it, or on resume): a timerfd on
// CLOCK_REALTIME armed far ahead with TFD_TIMER_CANCEL_ON_SET, which the kernel cancels whenever the
// clock jumps. Inactive where timerfd is unavailable.
class ClockChangeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit ClockChangeWatcher(QObject *parent = nullptr);
    ~ClockChangeWatcher() override;

    bool isActive() const { return m_fd >= 0; }

    // Runs what a cancelled timer runs (tests cannot set the clock).
    void simulateClockChangeForTesting() { clockWasSet(); }

Q_SIGNALS:
    void clockChanged();

private:
    bool arm();
    void readTimer();
    void clockWasSet();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
