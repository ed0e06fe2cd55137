// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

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
    // The weather's synopsis and the place's line (GeocoderGuru::ShownPlace::showLine), joined by an em
    // dash when there are both.
    static QString infoLine(const QString &weatherField, const QString &placeLine);
};
