// SPDX-License-Identifier: MIT
#include "platform/Clock.h"

#include <QTimer>

#include <algorithm>

Clock &Clock::shared()
{
    // Made once on first use; every ClockTimer reaches the same clock through shared().
    static Clock clock;
    return clock;
}

Clock::Clock()
{
    m_monotonic.start();
}

QDateTime Clock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMSecs(), Qt::UTC);
}

qint64 Clock::nowMSecs() const
{
    return m_frozen ? m_frozenAt : QDateTime::currentMSecsSinceEpoch();
}

qint64 Clock::monotonicMSecs() const
{
    return m_frozen ? m_frozenMonotonic : m_monotonic.elapsed() + m_monotonicOffset;
}

void Clock::freeze(const QDateTime &at)
{
    // Only the first freeze reads monotonic time, so freezing again at another date leaves
    // monotonic time where it was.
    if (!m_frozen)
        m_frozenMonotonic = monotonicMSecs();
    m_frozen = true;
    m_frozenAt = at.toMSecsSinceEpoch();
}

void Clock::unfreeze()
{
    // Lifts real elapsed time so it never reads below what frozen time reached. For example, if
    // frozen monotonic time is 10000 while only 1000 ms have really elapsed, the offset becomes
    // 9000. max keeps an earlier, larger offset.
    if (m_frozen)
        m_monotonicOffset = std::max(m_monotonicOffset, m_frozenMonotonic - m_monotonic.elapsed());
    m_frozen = false;
    // Pending frozen-time timers are not handed to real QTimers: each goes inactive and fires only
    // if started again.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &p : pending) {
        if (p.timer)
            p.timer->m_fakeActive = false;
    }
}

void Clock::advance(qint64 msecs)
{
    Q_ASSERT(m_frozen);
    // A negative msecs counts as zero.
    const qint64 target = m_frozenAt + std::max<qint64>(msecs, 0);
    for (;;) {
        // Entries of timers deleted by earlier handlers have nulled QPointers and are dropped
        // before the next one is chosen.
        std::erase_if(m_pending, [](const Pending &p) { return p.timer.isNull(); });
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
            // Equal deadlines fire in the order they were scheduled.
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.sequence < b.sequence;
        });
        if (next == m_pending.end() || next->deadline > target)
            break;
        // The entry is erased before fire() because fire() may restart the timer, which pushes a
        // new entry into m_pending. The QPointer catches a handler that deletes the timer.
        QPointer<ClockTimer> timer = next->timer;
        // After freeze() has moved the date later, an older deadline can lie behind m_frozenAt;
        // max keeps frozen time from going back.
        moveFrozenTo(std::max(m_frozenAt, next->deadline));
        m_pending.erase(next);
        if (timer) {
            timer->m_fakeActive = false;
            timer->fire();
        }
    }
    // Time ends exactly at target even when no timer was due; a timer rearmed with zero interval
    // would loop here.
    moveFrozenTo(target);
}

void Clock::moveFrozenTo(qint64 at)
{
    // Frozen monotonic time moves by the same step as frozen wall time.
    m_frozenMonotonic += at - m_frozenAt;
    m_frozenAt = at;
}

void Clock::schedule(ClockTimer *timer, qint64 deadline)
{
    // A timer has at most one entry, so restarting replaces its old deadline.
    unschedule(timer);
    m_pending.push_back({ timer, deadline, ++m_sequence });
}

void Clock::unschedule(ClockTimer *timer)
{
    std::erase_if(m_pending, [timer](const Pending &p) { return p.timer == timer || p.timer.isNull(); });
}

ClockTimer::ClockTimer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ClockTimer::fire);
}

ClockTimer::~ClockTimer()
{
    Clock::shared().unschedule(this);
}

void ClockTimer::start(qint64 msecs)
{
    m_interval = msecs;
    start();
}

void ClockTimer::start()
{
    // Stopping first clears both the real QTimer and any frozen entry, so a timer is never armed
    // in both modes.
    stop();
    Clock &clock = Clock::shared();
    // The mode is chosen when started: a timer started before freeze() keeps its real QTimer until
    // it times out.
    if (clock.isFrozen()) {
        m_fakeActive = true;
        clock.schedule(this, clock.nowMSecs() + std::max<qint64>(m_interval, 0));
    } else {
        m_timer->setSingleShot(true);
        // The real QTimer is always single-shot; repeats come from fire() calling start() again.
        // The interval is clamped into QTimer's int range.
        m_timer->start(int(std::clamp<qint64>(m_interval, 0, std::numeric_limits<int>::max())));
    }
}

void ClockTimer::stop()
{
    m_timer->stop();
    if (m_fakeActive) {
        Clock::shared().unschedule(this);
        m_fakeActive = false;
    }
}

bool ClockTimer::isActive() const
{
    return m_fakeActive || m_timer->isActive();
}

void ClockTimer::fire()
{
    // Re-arm before emitting so a handler may stop() a repeating timer.
    if (!m_singleShot)
        start();
    Q_EMIT timeout();
}

void ClockTimer::singleShot(qint64 msecs, const QObject *context, std::function<void()> fn)
{
    auto *timer = new ClockTimer;
    timer->setSingleShot(true);
    QPointer<const QObject> guard(context);
    // The timer deletes itself on its first timeout; fn runs only when no context was given or the
    // context still exists.
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, guard, fn = std::move(fn), hasContext = context != nullptr] {
        timer->deleteLater();
        if (!hasContext || guard)
            fn();
    });
    // If the context is destroyed first, the timer is deleted and fn never runs.
    if (context)
        QObject::connect(context, &QObject::destroyed, timer, &QObject::deleteLater);
    timer->start(msecs);
}
