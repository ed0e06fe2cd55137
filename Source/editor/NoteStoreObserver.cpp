// SPDX-License-Identifier: MIT
#include "editor/NoteStoreObserver.h"

#include "editor/NoteViewController.h"
#include "location/GeocoderGuru.h"
#include "platform/NotificationCenter.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"

#include <QGeoCoordinate>

namespace {

// The identifiers of a "NoteIdentifiers" value; none when it is not a list of texts.
std::optional<QStringList> noteIdentifiersOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList identifiers;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        identifiers.append(item.toString());
    }
    return identifiers;
}

}

NoteStoreObserver::NoteStoreObserver(NoteViewController &editor)
    : m_editor(editor)
{ }

void NoteStoreObserver::observe()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(&m_editor, NoteManagerNotifications::notesUpdated(),
        [this](const Notification &notification) { notesUpdated(notification); });
    center.addObserver(&m_editor, NoteManagerNotifications::notesDeleted(),
        [this](const Notification &notification) { notesDeleted(notification); });
    center.addObserver(&m_editor, NoteManagerNotifications::tagUpdated(),
        [this](const Notification &) { m_editor.refreshTagsText(); });
    center.addObserver(&m_editor, NoteManagerNotifications::tagDeleted(),
        [this](const Notification &notification) { tagDeleted(notification); });
    center.addObserver(&m_editor, GeocoderGuruNotifications::PlacemarkFound,
        [this](const Notification &notification) { placemarkFound(notification); });
}

bool NoteStoreObserver::namesRepresentedNote(const Notification &notification) const
{
    if (!m_editor.m_representedNoteIdentifier)
        return false;
    const std::optional<QStringList> identifiers
        = noteIdentifiersOf(notification.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers()));
    return identifiers && identifiers->contains(*m_editor.m_representedNoteIdentifier);
}

void NoteStoreObserver::notesUpdated(const Notification &notification)
{
    if (!namesRepresentedNote(notification))
        return;
    if (!m_editor.m_dirty) {
        m_editor.specifyRepresentedNoteIdentifier(*m_editor.m_representedNoteIdentifier);
        return;
    }
    // The unsaved edits stay; only a move made elsewhere since the entry was loaded or saved is
    // taken over, as it is newer than any journal change held here.
    const std::optional<Note> stored = m_editor.store().note(*m_editor.m_representedNoteIdentifier);
    if (stored && stored->folderIdentifier != m_editor.m_storedFolderIdentifier) {
        m_editor.m_storedFolderIdentifier = stored->folderIdentifier;
        m_editor.m_folderIdentifier = stored->folderIdentifier;
    }
}

void NoteStoreObserver::notesDeleted(const Notification &notification)
{
    if (!namesRepresentedNote(notification))
        return;
    if (m_editor.m_dirty) {
        // The unsaved edits survive: the next save adds them as a new entry.
        m_editor.m_representedNoteIdentifier.reset();
        m_editor.m_storedFolderIdentifier.clear();
        m_editor.becomeNewNote();
        return;
    }
    if (m_editor.m_delegate)
        m_editor.m_delegate->noteViewControllerDidDeleteNote(&m_editor);
}

void NoteStoreObserver::tagDeleted(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::tagIdentifier());
    if (value.typeId() != QMetaType::QString)
        return;
    const QString tagIdentifier = value.toString();
    for (qint64 i = 0; i < m_editor.m_tagAssignmentLog.count(); ++i) {
        if (m_editor.m_tagAssignmentLog.entry(i)->tagIdentifier == tagIdentifier) {
            m_editor.m_tagAssignmentLog.removeEntry(i);
            m_editor.refreshTagsText();
            return;
        }
    }
}

void NoteStoreObserver::placemarkFound(const Notification &notification)
{
    if (m_editor.m_latitude == 0 || m_editor.m_longitude == 0)
        return;
    const QVariant placemark = notification.userInfo.value(GeocoderGuruUserInfoKeys::Placemark);
    const QVariant location = notification.userInfo.value(GeocoderGuruUserInfoKeys::Location);
    if (placemark.typeId() != qMetaTypeId<Placemark>() || location.typeId() != qMetaTypeId<QGeoCoordinate>())
        return;
    const QGeoCoordinate found = location.value<QGeoCoordinate>();
    if (found.distanceTo(QGeoCoordinate(m_editor.m_latitude, m_editor.m_longitude))
        < GeocoderGuruConstants::matchDistance)
        m_editor.refreshInfoText();
}
