// SPDX-License-Identifier: MIT
#include "platform/ProcessActivity.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
// The well-known bus name of logind; the constructor checks for it and sends the inhibit call to
// it.
const QString service = QStringLiteral("org.freedesktop.login1");
}

ProcessActivity::ProcessActivity(const QString &reason)
    : ProcessActivity(reason, QDBusConnection::systemBus())
{ }

ProcessActivity::ProcessActivity(const QString &reason, const QDBusConnection &bus, int callTimeoutMs)
{
    // Without a connected bus and its interface, no lock is taken, so m_lock stays invalid and
    // isHeld() is false.
    if (!bus.isConnected() || !bus.interface())
        return;
    // Only a running logind: asking an absent one could start bus activation and its timeout.
    if (!bus.interface()->isServiceRegistered(service).value())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // The Inhibit arguments in order: what is blocked, who asks, why, and the mode.
    call << QStringLiteral("idle:sleep") << QCoreApplication::applicationName() << reason << QStringLiteral("block");
    // Blocks for at most callTimeoutMs; a timeout or an error reply makes the reply invalid, and
    // the activity then holds nothing.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.isValid())
        m_lock = reply.value();
}

// Destroying m_lock lets go of the descriptor logind handed out, which ends the inhibitor.
ProcessActivity::~ProcessActivity() = default;
