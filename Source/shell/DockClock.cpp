// SPDX-License-Identifier: MIT
#include "shell/DockClock.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "shell/DockTileView.h"

#include <QDateTime>

DockClock::DockClock(QObject *parent)
    : QObject(parent)
{ }

DockClock::~DockClock() = default;

void DockClock::startDockTile()
{
    // The view is created on the first call and then kept, so calling startDockTile again redraws
    // the same view instead of building a second one.
    if (!m_dockTileView)
        m_dockTileView = std::make_unique<DockTileView>();
    m_dockTileView->display();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Each of the three events redraws at once and realigns the timer, because the half-hour
    // schedule is computed from the wall clock, and these events can move it.
    for (const QString &name : { SystemEventNotifications::ClockDidChange, SystemEventNotifications::TimeZoneDidChange,
             SystemEventNotifications::DidWake })
        center.addObserver(this, name, [this](const Notification &) { updateDockTileTimer(); });
    resetDockTileTimer();
}

void DockClock::updateDockTile()
{
    if (m_dockTileView)
        m_dockTileView->display();
    // Read again from the wall clock at each firing: a monotonic timer stops while the computer
    // sleeps and knows nothing of clock changes.
    resetDockTileTimer();
}

void DockClock::updateDockTileTimer()
{
    if (m_dockTileView)
        m_dockTileView->display();
    resetDockTileTimer();
}

void DockClock::resetDockTileTimer()
{
    if (!m_updateDockTileTimer) {
        // The timer is made on the first call and reused after that. It is single shot because
        // each firing works out its own next interval through updateDockTile.
        m_updateDockTileTimer = new ClockTimer(this);
        m_updateDockTileTimer->setSingleShot(true);
        connect(m_updateDockTileTimer, &ClockTimer::timeout, this, &DockClock::updateDockTile);
    }
    const QDateTime now = Clock::shared().now().toLocalTime();
    const QTime time = now.time();
    const QDateTime hour(now.date(), QTime(time.hour(), 0));
    // Worked example: at 14:17:05 the hour is 14:00, so next is 14:30, 12 min 55 s away. At 14:42
    // next is 15:00.
    QDateTime next = hour.addSecs(time.minute() < 30 ? 1800 : 3600);
    // A skipped hour (daylight saving) can land before now: take the next half hour after now.
    if (next <= now)
        next = now.addSecs(1800 - (time.minute() % 30) * 60 - time.second());
    // The interval is kept at least 1 ms, so a zero or negative gap still yields a positive delay.
    m_updateDockTileTimer->start(qMax<qint64>(1, now.msecsTo(next)));
}

void DockClock::removeObservers()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // These remove the same three names that startDockTile registered. The timer is left running.
    center.removeObserver(this, SystemEventNotifications::ClockDidChange);
    center.removeObserver(this, SystemEventNotifications::TimeZoneDidChange);
    center.removeObserver(this, SystemEventNotifications::DidWake);
}
