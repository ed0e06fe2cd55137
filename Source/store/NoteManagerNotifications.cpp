// SPDX-License-Identifier: MIT
#include "store/NoteManagerNotifications.h"

#include "platform/Notification.h"
#include "store/NoteManagerUserInfoKeys.h"

#include <QVariant>

std::optional<QStringList> NoteManagerNotifications::noteIdentifiersOf(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers());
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
