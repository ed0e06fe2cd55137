// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus session bus of its own, run by dbus-daemon from its start to the end of this object, and
// ended with the program that made it, also when that one fails.
class PrivateBus
{
public:
    enum class Services
    {
        Installed, // the session's own: a service is started when asked for
        None, // none can be started
        AddedLater, // none until addServices() makes some of the session's startable
    };

    // The services the bus starts run with the environment.
    explicit PrivateBus(
        Services services, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the bus did not start.
    QByteArray address() const { return m_address; }
    qint64 processId() const { return m_daemon.processId(); }

    // With AddedLater: the session's installed services of these names can be started from now on;
    // false when one is not installed or the bus did not take them.
    bool addServices(const QStringList &names);

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QByteArray m_address;
};
