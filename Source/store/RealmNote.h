// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QByteArray>
#include <QDateTime>
#include <QLatin1String>
#include <QString>

// Stored property names of RealmNote; the entry list sorts and filters entries by them.
struct RealmNoteKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String folderIdentifier { "folderIdentifier" };
    static constexpr QLatin1String summary { "summary" };
    static constexpr QLatin1String searchable { "searchable" };
    static constexpr QLatin1String dateCreated { "dateCreated" };
    static constexpr QLatin1String dateEdited { "dateEdited" };
    static constexpr QLatin1String dateAssigned { "dateAssigned" };
    static constexpr QLatin1String timeZoneIdentifier { "timeZoneIdentifier" };
    static constexpr QLatin1String favorite { "favorite" };
    static constexpr QLatin1String weather { "weather" };
    static constexpr QLatin1String latitude { "latitude" };
    static constexpr QLatin1String longitude { "longitude" };
};

// One entry, without its body (the content file named by its RealmContent holds that). The three
// dates start at the moment the record is made; (0, 0) stands for no location.
class RealmNote : public Record
{
public:
    RealmNote();

    QString identifier;
    QString folderIdentifier;
    QString summary;
    QString searchable;
    // Written in place of searchable while it holds bytes; reads leave it null.
    QByteArray searchableUtf8;
    QDateTime dateCreated;
    QDateTime dateEdited;
    QDateTime dateAssigned;
    QString timeZoneIdentifier;
    bool favorite = false;
    QString weather;
    double latitude = 0;
    double longitude = 0;

    static const RecordClass<RealmNote> &recordClass();
};
