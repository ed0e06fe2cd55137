// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class GeocoderGuru;
class NoteManager;
class TagAssignmentLog;

// The texts of the editor's lines and of an entry window's title, from the entry's values.
class NoteLineTexts
{
public:
    // The assigned date in the full style, without a time.
    static QString dateLine(const QDateTime &dateAssigned);
    // The entry window's title: the assigned date in the long style.
    static QString windowTitle(const QDateTime &dateAssigned);
    // The names of the assigned tags (Unassigned ones left out, and tags gone from the store), sorted
    // without regard to case and joined by "  |  "; none when a tag cannot be read.
    static std::optional<QString> tagsLine(const TagAssignmentLog &log, const NoteManager &store);
    // The weather's synopsis and the place, joined by an em dash when there are both; the place is
    // the address the geocoder knows, else the coordinate, and nothing at a latitude or longitude of 0.
    static QString infoLine(const QString &weatherField, double latitude, double longitude, GeocoderGuru &geocoder);
};
