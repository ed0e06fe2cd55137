// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

// Keeps the system from idle actions and sleep while a long job runs: a logind inhibitor lock
// ("idle:sleep", mode "block") taken when the activity is made and released when it is destroyed.
// Where logind is not on the bus, the activity silently holds nothing.
class ProcessActivity
{
public:
    explicit ProcessActivity(const QString &reason);
    // The same on another bus than the system bus (tests).
    ProcessActivity(const QString &reason, const QDBusConnection &bus);
    ~ProcessActivity();

    ProcessActivity(const ProcessActivity &) = delete;
    ProcessActivity &operator=(const ProcessActivity &) = delete;

    bool isHeld() const { return m_lock.isValid(); }

private:
    QDBusUnixFileDescriptor m_lock;
};
