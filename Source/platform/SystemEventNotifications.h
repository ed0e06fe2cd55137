// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Names of the desktop events SystemEventMonitor posts on a notification centre (no sender, no userInfo).
struct SystemEventNotifications
{
    static inline const QString TimeZoneDidChange = QStringLiteral("NSSystemTimeZoneDidChangeNotification");
    static inline const QString ClockDidChange = QStringLiteral("NSSystemClockDidChangeNotification");
    static inline const QString DidWake = QStringLiteral("NSWorkspaceDidWakeNotification");
};
