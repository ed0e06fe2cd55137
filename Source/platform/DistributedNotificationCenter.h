// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

// Notifications between processes of the user's session: a D-Bus signal on the path
// "/com/vestrel/Larkway" with the interface "com.vestrel.Larkway", whose member is the notification's
// name. Notifications carry no object and no payload. Every process on the bus, the poster included,
// hears them; delivery is asynchronous, through the event loop.
class DistributedNotificationCenter : public QObject
{
    Q_OBJECT
public:
    static inline const QString path = QStringLiteral("/com/vestrel/Larkway");
    static inline const QString interface = QStringLiteral("com.vestrel.Larkway");

    explicit DistributedNotificationCenter(
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~DistributedNotificationCenter() override;

    // On the session bus.
    static DistributedNotificationCenter &defaultCenter();

    // False when the bus is not connected or the name is not a valid D-Bus member name.
    bool post(const QString &name);
    // Calls the callback, in the receiver's thread, each time a notification of this name arrives;
    // the observation ends when the receiver is destroyed. False as for post().
    bool addObserver(QObject *receiver, const QString &name, std::function<void()> callback);
    // Ends the receiver's observations (of one name, or of every name).
    void removeObserver(QObject *receiver, const QString &name = {});

private:
    QDBusConnection m_bus;
};
