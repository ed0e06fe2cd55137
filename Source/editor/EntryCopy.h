// SPDX-License-Identifier: MIT
#pragma once

#include "shared/PreparationRunner.h"
#include "store/NoteManager.h"
#include "store/SealedFiles.h"
#include "store/UncopiedNote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A copy of entries into a journal as the windows make it: CopyNotes requests. The sources' records
// and the sizes of their files are read on a worker first (PreparationRunner); unless the files are
// few and small, they are read, sealed afresh and written on a worker too, while the window's event
// loop turns (under the job's sheet when they are large), and the request then stores them as they
// are. When a source changed meanwhile, nothing is stored and every copy is made ahead again, by a
// further request: a copy is stored whole or not at all, so one that then fails copies nothing. Only
// the last round stores the copies that stand and names the sources that went on changing.
class EntryCopy
{
public:
    // Copies of more files or bytes than these are made ahead on a worker: opening and sealing them
    // again on the window's thread would hold it for over 100 ms (each file some 10 ms for its keys,
    // each megabyte some 20 ms more).
    static constexpr int MadeAheadFiles = 4;
    static constexpr qint64 MadeAheadBytes = qint64(2) * 1024 * 1024;
    // Those of more than this many bytes are made under a sheet.
    static constexpr qint64 LongCopyBytes = qint64(16) * 1024 * 1024;
    // How often a copy is made ahead of sources that keep changing while it is made.
    static constexpr int Rounds = 3;

    enum class Outcome
    {
        Copied, // every entry but those in uncopied
        Refused, // the library did not take the copy, or its records could not be read: nothing was copied
        NotWritten, // a file could not be written ahead (failureReason says why): nothing was copied
        Stopped, // the program quits: nothing more is copied
    };

    EntryCopy(NoteManager &store, const QStringList &noteIdentifiers, const QString &folderIdentifier);

    // Reads what is to be copied on a worker, while the window's event loop turns with the user's
    // input held back; false when the program quits meanwhile. Made by execute when not before.
    bool plan();
    // Once planned: the copy is made ahead, long enough to want a sheet.
    bool isLarge() const;
    // Makes the copy (inside the job, when there is one). input: whether the user's input is taken
    // while it runs on a worker (a sheet stands on the window).
    Outcome execute(PreparationRunner::Input input);
    // Once executed: the copies made and the entries left out.
    const QStringList &copiedIdentifiers() const { return m_copied; }
    const QList<UncopiedNote> &uncopied() const { return m_uncopied; }
    // The system's words for a file not written.
    const QString &failureReason() const { return m_failureReason; }

private:
    bool planPending(PreparationRunner::Input input);
    // One round: plan (unless planned), make ahead unless few and small, store; none when it ended
    // without a failure. Where a source changed while they were made ahead, changed tells whether the
    // others are stored (the sources that changed are then left pending) or nothing is (all stay
    // pending).
    std::optional<Outcome> copyPending(PreparationRunner::Input input, ChangedCopySource changed);

    NoteManager &m_store;
    QString m_folderIdentifier;
    QStringList m_pending;
    std::optional<SealedFiles::CopyPlan> m_plan;
    QStringList m_copied;
    QList<UncopiedNote> m_uncopied;
    QList<UncopiedNote> m_changed; // the pending sources, as the last round left them out
    QString m_failureReason;
};
