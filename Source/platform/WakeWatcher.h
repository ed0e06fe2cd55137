// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the computer wakes from sleep: logind's PrepareForSleep(false) on the system bus. Only
// signals sent by the owner of "org.freedesktop.login1" count. Without a system bus or logind it
// simply never fires.
class WakeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit WakeWatcher(QObject *parent = nullptr);
    // The same on another bus (tests).
    explicit WakeWatcher(const QDBusConnection &bus, QObject *parent = nullptr);
    ~WakeWatcher() override;

    bool isListening() const { return m_listening; }

Q_SIGNALS:
    void didWake();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
};
