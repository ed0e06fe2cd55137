// SPDX-License-Identifier: MIT
#pragma once

#include "store/Paperclips.h"
#include "store/TagAssignmentLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class RealmNote;

// A journal entry as the store hands it out, and as callers pass it to an add or update.
// A plain value: changing it changes nothing stored.
struct Note
{
    // The stored fields.
    QString identifier; // "Note-" + UUID
    QString folderIdentifier;
    QString summary;
    QString searchable;
    QDateTime dateCreated;
    QDateTime dateEdited;
    QDateTime dateAssigned;
    QString timeZoneIdentifier; // IANA name of the zone it was written in
    bool favorite = false;
    QString weather; // the stored weather field; empty for none
    double latitude = 0; // (0, 0): no location
    double longitude = 0;

    // Carried to the store by an add or update only; absent on every entry the store hands out.
    std::optional<QByteArray> convenienceContentData; // the body as RTFD data
    std::optional<Paperclips> conveniencePaperclips;
    std::optional<TagAssignmentLog> convenienceTagAssignmentLog;
    // The searchable text as UTF-8, which an add or update stores in place of searchable: a long
    // text made as UTF-8 reaches the database without a UTF-16 copy.
    std::optional<QByteArray> convenienceSearchableUtf8;

    // The twelve stored fields of the record; the convenience fields absent.
    static Note initFromRealmNote(const RealmNote &record);
    static Note initWithIdentifier(const QString &identifier, const QString &folderIdentifier, const QString &summary,
        const QString &searchable, const QDateTime &dateCreated, const QDateTime &dateEdited,
        const QDateTime &dateAssigned, const QString &timeZoneIdentifier, bool favorite, const QString &weather,
        double latitude, double longitude, const std::optional<QByteArray> &convenienceContentData,
        const std::optional<Paperclips> &conveniencePaperclips,
        const std::optional<TagAssignmentLog> &convenienceTagAssignmentLog);
    // identifier = "Note-" + a new UUID; no date is taken from the clock.
    static Note initWithNewIdentifier(const QString &folderIdentifier, const QString &summary,
        const QString &searchable, const QDateTime &dateCreated, const QDateTime &dateEdited,
        const QDateTime &dateAssigned, const QString &timeZoneIdentifier, bool favorite, const QString &weather,
        double latitude, double longitude, const std::optional<QByteArray> &convenienceContentData,
        const std::optional<Paperclips> &conveniencePaperclips,
        const std::optional<TagAssignmentLog> &convenienceTagAssignmentLog);

    bool operator==(const Note &) const = default;
};
