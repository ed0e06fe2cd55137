// SPDX-License-Identifier: MIT
#include "editor/NoteStoreObserver.h"

#include "editor/NoteStoreObserverDelegate.h"
#include "location/GeocoderGuru.h"
#include "platform/NotificationCenter.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"

#include <QGeoCoordinate>

#include <optional>

NoteStoreObserver::NoteStoreObserver(QObject &owner, NoteStoreObserverDelegate &delegate)
    : m_owner(owner)
    , m_delegate(delegate)
{ }

// Registers one handler per notification, each capturing this, so the observer must stay alive
// while its owner's registrations last; nothing is passed on before this is called.
void NoteStoreObserver::observe()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(&m_owner, NoteManagerNotifications::notesUpdated(),
        [this](const Notification &notification) { notesUpdated(notification); });
    center.addObserver(&m_owner, NoteManagerNotifications::notesDeleted(),
        [this](const Notification &notification) { notesDeleted(notification); });
    // A renamed tag carries no values to check, so it is passed on as it comes.
    center.addObserver(&m_owner, NoteManagerNotifications::tagUpdated(),
        [this](const Notification &) { m_delegate.noteStoreObserverTagUpdated(); });
    center.addObserver(&m_owner, NoteManagerNotifications::tagDeleted(),
        [this](const Notification &notification) { tagDeleted(notification); });
    center.addObserver(&m_owner, GeocoderGuruNotifications::PlacemarkFound,
        [this](const Notification &notification) { placemarkFound(notification); });
}

void NoteStoreObserver::notesUpdated(const Notification &notification)
{
    // A notification whose identifiers cannot be taken out is dropped without telling the
    // delegate.
    if (const std::optional<QStringList> identifiers = NoteManagerNotifications::noteIdentifiersOf(notification))
        m_delegate.noteStoreObserverNotesUpdated(*identifiers);
}

void NoteStoreObserver::notesDeleted(const Notification &notification)
{
    if (const std::optional<QStringList> identifiers = NoteManagerNotifications::noteIdentifiersOf(notification))
        m_delegate.noteStoreObserverNotesDeleted(*identifiers);
}

void NoteStoreObserver::tagDeleted(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::tagIdentifier());
    // Only a string identifier is passed on; a value of any other type, or none, leaves the
    // notification ignored.
    if (value.typeId() == QMetaType::QString)
        m_delegate.noteStoreObserverTagDeleted(value.toString());
}

void NoteStoreObserver::placemarkFound(const Notification &notification)
{
    const QVariant placemark = notification.userInfo.value(GeocoderGuruUserInfoKeys::Placemark);
    const QVariant location = notification.userInfo.value(GeocoderGuruUserInfoKeys::Location);
    // Both values must hold the expected types, yet only the location reaches the delegate, which
    // decides whether the found place concerns its entry; the placemark itself is checked and not
    // passed on.
    if (placemark.typeId() == qMetaTypeId<Placemark>() && location.typeId() == qMetaTypeId<QGeoCoordinate>())
        m_delegate.noteStoreObserverPlacemarkFound(location.value<QGeoCoordinate>());
}
