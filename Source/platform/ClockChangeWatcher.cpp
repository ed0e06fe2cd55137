// SPDX-License-Identifier: MIT
#include "platform/ClockChangeWatcher.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcClock, "larkway.platform.clock")
// Far enough never to expire in practice; if it does, the timer is armed again.
constexpr time_t armAheadSeconds = time_t(50) * 365 * 86400;
}

ClockChangeWatcher::ClockChangeWatcher(QObject *parent)
    : QObject(parent)
{
    // Nonblocking, so a read with nothing pending returns at once instead of stalling the event
    // loop.
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcClock, "No timerfd (%s); clock changes go unnoticed", strerror(errno));
        return;
    }
    // An unarmed timerfd never reports anything, so it is closed and isActive() answers false.
    if (!arm()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // The fd becomes readable both when the timer expires and when a clock set cancels it.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockChangeWatcher::readTimer);
}

ClockChangeWatcher::~ClockChangeWatcher()
{
    // The notifier goes before the fd it watches is closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ClockChangeWatcher::arm()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec timer {};
    // With TFD_TIMER_ABSTIME, it_value is an absolute CLOCK_REALTIME time, which CANCEL_ON_SET
    // needs. A zero it_interval makes it fire once.
    timer.it_value.tv_sec = now.tv_sec + armAheadSeconds;
    if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timer, nullptr) == 0)
        return true;
    qCWarning(lcClock, "Cannot arm the clock-change timer (%s)", strerror(errno));
    return false;
}

void ClockChangeWatcher::readTimer()
{
    uint64_t expirations = 0;
    const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
    // After a clock set, read fails with ECANCELED; an eight-byte read means the far deadline
    // really passed. Other results, such as EAGAIN, change nothing.
    if (got < 0 && errno == ECANCELED)
        clockWasSet();
    else if (got == sizeof expirations)
        arm(); // expired after all
}

void ClockChangeWatcher::clockWasSet()
{
    // Re-arming clears the cancelled state; the next jump cancels again.
    if (m_fd >= 0)
        arm();
    Q_EMIT clockChanged();
}
