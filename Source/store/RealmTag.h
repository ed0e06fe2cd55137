// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of RealmTag.
struct RealmTagKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String name { "name" };
};

// One tag.
class RealmTag : public Record
{
public:
    QString identifier;
    QString name;

    static const RecordClass<RealmTag> &recordClass();
};
