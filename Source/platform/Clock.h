// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class ClockTimer;

// The program's one source of time. Tests freeze it and move it forward; ClockTimers started
// while it is frozen fire from advance() instead of the event loop, so timer rules are tested
// without sleeping.
class Clock : public QObject
{
    Q_OBJECT
public:
    static Clock &shared();
    Clock();

    QDateTime now() const; // UTC
    qint64 nowMSecs() const;
    // Milliseconds from an arbitrary start that never go back, whatever is done to the computer's
    // clock: for paces and intervals. Frozen, it moves only with advance(); freezing at another date
    // does not move it.
    qint64 monotonicMSecs() const;

    bool isFrozen() const { return m_frozen; }
    void freeze(const QDateTime &at);
    // Moves frozen time forward, firing every due timer at its own deadline, in deadline order.
    void advance(qint64 msecs);
    void unfreeze();

private:
    // Timers put their deadlines on the frozen clock and take them off (schedule, unschedule); nothing
    // else may, or advance() would fire what no timer asked for.
    friend class ClockTimer;
    struct Pending
    {
        QPointer<ClockTimer> timer;
        qint64 deadline;
        quint64 sequence;
    };
    void schedule(ClockTimer *timer, qint64 deadline);
    void unschedule(ClockTimer *timer);
    void moveFrozenTo(qint64 at);

    bool m_frozen = false;
    qint64 m_frozenAt = 0;
    QElapsedTimer m_monotonic;
    // Added to m_monotonic after an unfreeze, so that the time frozen time reached is not gone back to.
    qint64 m_monotonicOffset = 0;
    qint64 m_frozenMonotonic = 0;
    quint64 m_sequence = 0;
    std::vector<Pending> m_pending;
};

// A QTimer-like timer that follows Clock: real time normally, frozen time in tests.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(qint64 msecs) { m_interval = msecs; }
    qint64 interval() const { return m_interval; }

    void start();
    void start(qint64 msecs);
    void stop();
    bool isActive() const;

    // Runs fn once after msecs, unless context is destroyed first.
    static void singleShot(qint64 msecs, const QObject *context, std::function<void()> fn);

Q_SIGNALS:
    void timeout();

private:
    // Frozen time fires a timer from advance(), at its deadline; fire() is no public way to time out.
    friend class Clock;
    void fire();

    class QTimer *m_timer = nullptr;
    bool m_singleShot = false;
    bool m_fakeActive = false;
    qint64 m_interval = 0;
};
