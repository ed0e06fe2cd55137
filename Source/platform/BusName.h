// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QString>

// A well-known name owned on a D-Bus bus for the lifetime of this object: the usual way to keep one
// instance per user of a program, and to let other processes see that a listener is ready. The
// name is asked for without queueing, so when another process holds it this object owns nothing.
class BusName
{
public:
    explicit BusName(const QString &name, const QDBusConnection &bus = QDBusConnection::sessionBus());
    ~BusName();

    BusName(const BusName &) = delete;
    BusName &operator=(const BusName &) = delete;

    bool isOwned() const { return m_owned; }
    QString name() const { return m_name; }

    static bool hasOwner(const QString &name, const QDBusConnection &bus = QDBusConnection::sessionBus());
    // Blocks until some process owns the name, up to the timeout. A process that connects its
    // observers before it takes its name is ready to hear signals once this answers true.
    static bool waitForOwner(
        const QString &name, int timeoutMs, const QDBusConnection &bus = QDBusConnection::sessionBus());

private:
    QString m_name;
    QDBusConnection m_bus;
    bool m_owned = false;
};
