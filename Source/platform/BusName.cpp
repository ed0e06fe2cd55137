// SPDX-License-Identifier: MIT
#include "platform/BusName.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

BusName::BusName(const QString &name, const QDBusConnection &bus)
    : m_name(name)
    , m_bus(bus)
{
    // Without a connection or a bus interface, m_owned stays false.
    if (!m_bus.isConnected() || !m_bus.interface())
        return;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // Any other answer, the name held elsewhere or a failed call, leaves the name unowned.
    m_owned = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

BusName::~BusName()
{
    // Only a name this object took is released.
    if (m_owned && m_bus.interface())
        m_bus.interface()->unregisterService(m_name);
}

bool BusName::hasOwner(const QString &name, const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

bool BusName::waitForOwner(const QString &name, int timeoutMs, const QDBusConnection &bus)
{
    // Polls every 10 ms. The owner is checked before the deadline, so a zero timeout still checks
    // once; a negative timeout never expires, leaving only a lost connection to end the wait.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (hasOwner(name, bus))
            return true;
        if (deadline.hasExpired() || !bus.isConnected())
            return false;
        QThread::msleep(10);
    }
}
