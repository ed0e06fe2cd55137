// SPDX-License-Identifier: MIT
#pragma once

#include "store/FolderType.h"

#include <QString>
#include <QVariant>

// A journal as the exchange store hands it back to the helper's form.
struct SmallFolder
{
    QString identifier;
    QString name;
    QString parentIdentifier; // empty for a top-level journal
    qint64 type = rawValue(FolderType::Regular); // the raw FolderType, as stored; not checked

    // The four fields read by their names ("identifier", "name", "parentIdentifier", "type");
    // invalid for any other key.
    QVariant valueForKey(const QString &key) const;

    bool operator==(const SmallFolder &) const = default;
};
