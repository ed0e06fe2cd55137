// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of RealmContent.
struct RealmContentKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String noteIdentifier { "noteIdentifier" };
};

// The content file of one entry: its identifier names the encrypted body file.
class RealmContent : public Record
{
public:
    QString identifier;
    QString noteIdentifier;

    static const RecordClass<RealmContent> &recordClass();
};
