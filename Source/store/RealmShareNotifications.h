// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>

#include <functional>

class DistributedNotificationCenter;
class QObject;

// The announcement by which the helper tells Larkway that it has left a quick entry in the exchange
// store: a session-bus notification with no object and no payload.
struct RealmShareNotifications
{
    static constexpr QLatin1String noteSavedInHelperApplication { "NoteSavedInHelperApplication" };
    // The name Larkway holds on the session bus while it runs, and hears the announcement.
    static constexpr QLatin1String larkwayBusName { "com.vestrel.Larkway" };

    // Sent by the helper after each quick entry it writes. False when the bus is not there.
    static bool postNoteSavedInHelperApplication();
    static bool postNoteSavedInHelperApplication(DistributedNotificationCenter &center);
    // Calls callback each time the announcement arrives, until receiver is destroyed; Larkway runs the
    // quick-entry import from it. False when the bus is not there.
    static bool observeNoteSavedInHelperApplication(QObject *receiver, std::function<void()> callback);
    static bool observeNoteSavedInHelperApplication(DistributedNotificationCenter &center, QObject *receiver,
                                                    std::function<void()> callback);
};
