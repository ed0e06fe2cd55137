// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaObject>

#include <functional>

// Calls its handler when the user turns to another program while it is started: the desktop takes
// the focus away from every window of this one. (A Linux desktop offers no portable way to watch
// clicks in other programs; losing the focus is what such a click does.)
class EventMonitor
{
public:
    explicit EventMonitor(std::function<void()> handler);
    ~EventMonitor();
    EventMonitor(const EventMonitor &) = delete;
    EventMonitor &operator=(const EventMonitor &) = delete;

    // Starting a started monitor keeps its one registration.
    void start();
    void stop();
    bool isStarted() const { return static_cast<bool>(m_monitor); }

private:
    QMetaObject::Connection m_monitor;
    std::function<void()> m_handler;
};
