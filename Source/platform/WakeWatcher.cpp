// SPDX-License-Identifier: MIT
#include "platform/WakeWatcher.h"

namespace {
// The four values that identify logind's sleep signal; connect and disconnect get the same ones,
// so the match removed is the one added.
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString member = QStringLiteral("PrepareForSleep");
}

WakeWatcher::WakeWatcher(QObject *parent)
    : WakeWatcher(QDBusConnection::systemBus(), parent)
{ }

WakeWatcher::WakeWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Without a bus nothing subscribes: m_listening stays false and didWake never fires.
    if (!m_bus.isConnected())
        return;
    // Matching on the service name makes the bus deliver only its owner's signals.
    m_listening = m_bus.connect(service, path, interface, member, this, SLOT(prepareForSleep(bool)));
}

WakeWatcher::~WakeWatcher()
{
    if (m_listening)
        m_bus.disconnect(service, path, interface, member, this, SLOT(prepareForSleep(bool)));
}

void WakeWatcher::prepareForSleep(bool sleeping)
{
    // logind signals true before sleeping and false after resuming; only resuming is reported.
    if (!sleeping)
        Q_EMIT didWake();
}
