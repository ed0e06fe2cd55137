// SPDX-License-Identifier: MIT
#include "platform/SystemEventMonitor.h"

#include "platform/ClockChangeWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "platform/TimeZoneWatcher.h"
#include "platform/WakeWatcher.h"

SystemEventMonitor::SystemEventMonitor(NotificationCenter &center, QObject *parent)
    : QObject(parent)
    , m_center(center)
{ }

SystemEventMonitor::~SystemEventMonitor() = default;

void SystemEventMonitor::start()
{
    // Returning here spares building three watchers only for the other overload to delete them;
    // the default TimeZoneWatcher constructor already starts watching files.
    if (m_started)
        return;
    start(new TimeZoneWatcher(), new ClockChangeWatcher(), new WakeWatcher());
}

void SystemEventMonitor::start(TimeZoneWatcher *zone, ClockChangeWatcher *clock, WakeWatcher *wake)
{
    // A repeated start keeps the first watchers and deletes the ones passed in, which nothing else
    // owns; deleting a null one does nothing.
    if (m_started) {
        delete zone;
        delete clock;
        delete wake;
        return;
    }
    // Set even when all three watchers are null, so no later start can add watchers.
    m_started = true;
    m_zone = zone;
    m_clock = clock;
    m_wake = wake;
    if (zone) {
        // Parented watchers die with the monitor, and the QPointer members read null if one is
        // destroyed first; the connection's context object drops the lambda once the monitor is
        // gone.
        zone->setParent(this);
        connect(zone, &TimeZoneWatcher::timeZoneChanged, this,
            [this] { post(SystemEventNotifications::TimeZoneDidChange); });
    }
    if (clock) {
        clock->setParent(this);
        connect(clock, &ClockChangeWatcher::clockChanged, this,
            [this] { post(SystemEventNotifications::ClockDidChange); });
    }
    if (wake) {
        wake->setParent(this);
        connect(wake, &WakeWatcher::didWake, this, [this] { post(SystemEventNotifications::DidWake); });
    }
}

void SystemEventMonitor::post(const QString &name)
{
    m_center.post(name);
}
