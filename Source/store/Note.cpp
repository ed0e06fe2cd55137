// SPDX-License-Identifier: MIT
#include "store/Note.h"

#include "store/IdentifierPrefixes.h"
#include "store/RealmNote.h"

// Passing nullopt for all three convenience inputs, and going through initWithIdentifier, which
// never sets convenienceSearchableUtf8, means a note built from a stored record carries none of
// the four convenience fields.
Note Note::initFromRealmNote(const RealmNote &record)
{
    return initWithIdentifier(record.identifier, record.folderIdentifier, record.summary, record.searchable,
        record.dateCreated, record.dateEdited, record.dateAssigned, record.timeZoneIdentifier, record.favorite,
        record.weather, record.latitude, record.longitude, std::nullopt, std::nullopt, std::nullopt);
}

Note Note::initWithIdentifier(const QString &identifier, const QString &folderIdentifier, const QString &summary,
    const QString &searchable, const QDateTime &dateCreated, const QDateTime &dateEdited, const QDateTime &dateAssigned,
    const QString &timeZoneIdentifier, bool favorite, const QString &weather, double latitude, double longitude,
    const std::optional<QByteArray> &convenienceContentData, const std::optional<Paperclips> &conveniencePaperclips,
    const std::optional<TagAssignmentLog> &convenienceTagAssignmentLog)
{
    // Aggregate initialization fills members in their declaration order in Note.h, so this list
    // must follow that order. Many neighbours share a type (three QDateTime, two double, several
    // QString), so a reordered struct would still compile but put values into the wrong fields.
    // convenienceSearchableUtf8 is always nullopt here; a caller that wants it sets it on the
    // returned note.
    return Note { identifier, folderIdentifier, summary, searchable, dateCreated, dateEdited, dateAssigned,
        timeZoneIdentifier, favorite, weather, latitude, longitude, convenienceContentData, conveniencePaperclips,
        convenienceTagAssignmentLog, std::nullopt };
}

Note Note::initWithNewIdentifier(const QString &folderIdentifier, const QString &summary, const QString &searchable,
    const QDateTime &dateCreated, const QDateTime &dateEdited, const QDateTime &dateAssigned,
    const QString &timeZoneIdentifier, bool favorite, const QString &weather, double latitude, double longitude,
    const std::optional<QByteArray> &convenienceContentData, const std::optional<Paperclips> &conveniencePaperclips,
    const std::optional<TagAssignmentLog> &convenienceTagAssignmentLog)
{
    // A fresh identifier is made on each call, so two calls with the same arguments give notes
    // whose identifiers differ, and operator== reports them unequal.
    return initWithIdentifier(IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note()), folderIdentifier, summary,
        searchable, dateCreated, dateEdited, dateAssigned, timeZoneIdentifier, favorite, weather, latitude, longitude,
        convenienceContentData, conveniencePaperclips, convenienceTagAssignmentLog);
}
