// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ClockChangeWatcher.h"
#include "platform/TimeZoneWatcher.h"
#include "platform/WakeWatcher.h"

#include <QObject>
#include <QPointer>

class NotificationCenter;

// Posts the desktop's events on a notification centre under the names of SystemEventNotifications:
// time-zone changes (TimeZoneWatcher), clock changes (ClockChangeWatcher) and waking from sleep
// (WakeWatcher). Nothing is watched until start().
class SystemEventMonitor : public QObject
{
    Q_OBJECT
public:
    explicit SystemEventMonitor(NotificationCenter &center, QObject *parent = nullptr);
    ~SystemEventMonitor() override;

    // Watches the computer: /etc/localtime (unless TZ is set), the realtime clock, logind on the system bus.
    void start();
    // Watches through the given watchers, which the monitor adopts; a null one is left out (tests).
    void start(TimeZoneWatcher *zone, ClockChangeWatcher *clock, WakeWatcher *wake);
    bool isStarted() const { return m_started; }

    TimeZoneWatcher *timeZoneWatcher() const { return m_zone; }
    ClockChangeWatcher *clockChangeWatcher() const { return m_clock; }
    WakeWatcher *wakeWatcher() const { return m_wake; }

private:
    void post(const QString &name);

    NotificationCenter &m_center;
    bool m_started = false;
    QPointer<TimeZoneWatcher> m_zone;
    QPointer<ClockChangeWatcher> m_clock;
    QPointer<WakeWatcher> m_wake;
};
