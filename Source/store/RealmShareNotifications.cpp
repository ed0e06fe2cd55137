// SPDX-License-Identifier: MIT
#include "store/RealmShareNotifications.h"

#include "platform/DistributedNotificationCenter.h"

// Posts on the default center; the overload taking a center does the work, so another center can
// be passed instead.
bool RealmShareNotifications::postNoteSavedInHelperApplication()
{
    return postNoteSavedInHelperApplication(DistributedNotificationCenter::defaultCenter());
}

bool RealmShareNotifications::postNoteSavedInHelperApplication(DistributedNotificationCenter &center)
{
    // Posts the name alone, with no object or payload; the answer is the center's own.
    return center.post(noteSavedInHelperApplication);
}

bool RealmShareNotifications::observeNoteSavedInHelperApplication(QObject *receiver, std::function<void()> callback)
{
    // Uses the default center, as the posting side does, so both sides meet on the same center.
    return observeNoteSavedInHelperApplication(DistributedNotificationCenter::defaultCenter(), receiver,
                                               std::move(callback));
}

bool RealmShareNotifications::observeNoteSavedInHelperApplication(DistributedNotificationCenter &center,
                                                                  QObject *receiver, std::function<void()> callback)
{
    // The callback is moved into the center's registration for receiver.
    return center.addObserver(receiver, noteSavedInHelperApplication, std::move(callback));
}
