// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of RealmFolder; the sidebar and the journal menus sort journals by them.
struct RealmFolderKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String name { "name" };
    static constexpr QLatin1String parentIdentifier { "parentIdentifier" };
    static constexpr QLatin1String type { "type" };
};

// One journal. A top-level journal has the empty parent identifier; type is the raw FolderType.
class RealmFolder : public Record
{
public:
    QString identifier;
    QString name;
    QString parentIdentifier;
    qint64 type = 300; // Regular

    static const RecordClass<RealmFolder> &recordClass();
};
