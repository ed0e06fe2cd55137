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
    // The job runs on the main thread: logind is not waited for longer than this.
    static constexpr int DefaultCallTimeoutMs = 1000;

    explicit ProcessActivity(const QString &reason);
    // The same on another bus than the system bus, waiting for its answer as long as given (tests).
    ProcessActivity(const QString &reason, const QDBusConnection &bus, int callTimeoutMs = DefaultCallTimeoutMs);
    ~ProcessActivity();

    ProcessActivity(const ProcessActivity &) = delete;
    ProcessActivity &operator=(const ProcessActivity &) = delete;

    bool isHeld() const { return m_lock.isValid(); }

private:
    QDBusUnixFileDescriptor m_lock;
};
