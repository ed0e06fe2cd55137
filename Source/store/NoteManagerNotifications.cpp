// SPDX-License-Identifier: MIT
#include "store/NoteManagerNotifications.h"

#include "platform/Notification.h"
#include "store/NoteManagerUserInfoKeys.h"

#include <QVariant>

std::optional<QStringList> NoteManagerNotifications::noteIdentifiersOf(const Notification &notification)
{
    // A missing key gives an invalid QVariant, which matches neither accepted type below, so the
    // answer is none.
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers());
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // A QVariantList is accepted only when every item is a QString. One item of another type makes
    // the whole answer none, never a partial list. An empty list gives an empty result, not none.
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

std::optional<NoteManagerNotifications::AddedNoteDay> NoteManagerNotifications::addedNoteDayOf(
    const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::addedNoteDay());
    // The types are compared exactly, with no conversion: a date stored as a QString, or a
    // favourite mark stored as an int, makes the answer none. So does a missing map key or an
    // invalid date.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap day = value.toMap();
    const QVariant folder = day.value(NoteManagerUserInfoKeys::folderIdentifier());
    const QVariant date = day.value(NoteManagerUserInfoKeys::dateAssigned());
    const QVariant favorite = day.value(NoteManagerUserInfoKeys::favorite());
    if (folder.typeId() != QMetaType::QString || date.typeId() != QMetaType::QDateTime
        || favorite.typeId() != QMetaType::Bool || !date.toDateTime().isValid())
        return std::nullopt;
    return AddedNoteDay { folder.toString(), date.toDateTime(), favorite.toBool() };
}
