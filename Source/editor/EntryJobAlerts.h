// SPDX-License-Identifier: MIT
#pragma once

#include "store/UncopiedNote.h"

#include <QList>
#include <QString>

#include <optional>

class Alert;
class NoteManager;

// The texts of a move or copy of entries to a journal, shared by the entry list and the editor: its
// progress sheet, the alert of a change the library refused, that of a copy whose files could not be
// written, and that of a copy that left out entries it could not read whole. The journal is named
// when its name can be read, else left out.
class EntryJobAlerts
{
public:
    enum class Job
    {
        Move,
        Copy,
    };

    // The journal's name; none when it cannot be read or is blank.
    static std::optional<QString> journalName(const NoteManager &store, const QString &folderIdentifier);
    static QString progressTitle(Job job, const std::optional<QString> &journalName);
    // Nothing was moved or copied. A damaged library takes no change for the rest of the run: then
    // the alert does not ask to try again.
    static void setUpRefusal(Alert &alert, Job job, const std::optional<QString> &journalName, bool libraryDamaged);
    // Nothing was copied: the copies' files could not be written ahead, for reason (the system's
    // words, when it told them).
    static void setUpUnwrittenCopy(Alert &alert, const std::optional<QString> &journalName, const QString &reason);
    // A copy made of all but the entries in uncopied (copied: how many copies were made).
    static void setUpIncompleteCopy(
        Alert &alert, const std::optional<QString> &journalName, const QList<UncopiedNote> &uncopied, qsizetype copied);
};
