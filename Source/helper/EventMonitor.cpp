// SPDX-License-Identifier: MIT
#include "helper/EventMonitor.h"

#include <QGuiApplication>

EventMonitor::EventMonitor(std::function<void()> handler)
    : m_handler(std::move(handler))
{ }

EventMonitor::~EventMonitor()
{
    // The connection's context is the application, not this object, so the connection is cut here;
    // otherwise the lambda would still call into a destroyed monitor.
    stop();
}

void EventMonitor::start()
{
    // Already connected: keeping the single connection means the handler runs once per focus loss.
    if (m_monitor)
        return;
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application there are no state changes to watch, and the monitor stays
    // stopped.
    if (!application)
        return;
    m_monitor = QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                                 [this](Qt::ApplicationState state) {
                                     // Any state other than active (inactive, hidden, suspended)
                                     // counts as leaving; an empty handler is skipped.
                                     if (state != Qt::ApplicationActive && m_handler)
                                         m_handler();
                                 });
}

void EventMonitor::stop()
{
    if (m_monitor)
        QObject::disconnect(m_monitor);
    m_monitor = {};
}
