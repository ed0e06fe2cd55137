// SPDX-License-Identifier: MIT
#include "platform/DistributedNotificationCenter.h"

#include <QDBusMessage>
#include <QRegularExpression>

namespace {

// Checks the D-Bus member-name rule: a letter or underscore first, then letters, digits or
// underscores, 255 characters at most in all. An empty name fails. post() and addObserver() refuse
// a failing name before touching the bus.
bool isMemberName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,254}$"));
    return pattern.match(name).hasMatch();
}

// Receives one signal for one observer; a child of the observer's receiver, so it dies with it and
// QtDBus drops the match at the same time.
class SignalRelay : public QObject
{
    Q_OBJECT
public:
    SignalRelay(const QString &name, std::function<void()> callback, QObject *receiver)
        : QObject(receiver)
        , m_callback(std::move(callback))
    {
        // The object name holds the notification name, which is how removeObserver() finds the
        // observations of one name.
        setObjectName(name);
    }

public Q_SLOTS:
    void deliver()
    {
        if (m_callback)
            m_callback();
    }

private:
    std::function<void()> m_callback;
};

}

DistributedNotificationCenter::DistributedNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{ }

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter &DistributedNotificationCenter::defaultCenter()
{
    // Built on first use with the constructor's default bus, the session bus, and destroyed at
    // program exit.
    static DistributedNotificationCenter center;
    return center;
}

bool DistributedNotificationCenter::post(const QString &name)
{
    if (!m_bus.isConnected() || !isMemberName(name))
        return false;
    return m_bus.send(QDBusMessage::createSignal(path, interface, name));
}

bool DistributedNotificationCenter::addObserver(QObject *receiver, const QString &name, std::function<void()> callback)
{
    if (!receiver || !m_bus.isConnected() || !isMemberName(name))
        return false;
    // The relay becomes the receiver's child here, so a failed connect must delete it; otherwise
    // it would stay behind as an idle child.
    auto *relay = new SignalRelay(name, std::move(callback), receiver);
    // An empty service matches the signal from any sender, the poster included.
    if (!m_bus.connect(QString(), path, interface, name, relay, SLOT(deliver()))) {
        delete relay;
        return false;
    }
    return true;
}

void DistributedNotificationCenter::removeObserver(QObject *receiver, const QString &name)
{
    if (!receiver)
        return;
    // Only direct children are searched, since relays are always parented to the receiver itself.
    // An empty name ends every observation.
    for (SignalRelay *relay : receiver->findChildren<SignalRelay *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (name.isEmpty() || relay->objectName() == name) {
            // Uses the relay's stored name, so this also works when name is empty and every relay
            // is removed.
            m_bus.disconnect(QString(), path, interface, relay->objectName(), relay, SLOT(deliver()));
            delete relay;
        }
    }
}

#include "DistributedNotificationCenter.moc"
