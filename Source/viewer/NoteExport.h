// SPDX-License-Identifier: MIT
#pragma once

#include "shared/LeftOutList.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class NoteManager;

// Writes entries to rich-text files in a folder, one file each: an .rtfd package (a directory of
// "TXT.rtf" and its images) when the entry's text holds images or pictures are attached to it (they
// follow the text), else an .rtf file. A file is named by the entry's assigned date; a name already
// taken (by a file, folder or link) gets the first free " 1", " 2", ... suffix. What is written is a
// plaintext copy of encrypted entries: only its owner may read it (PrivateFiles), and what a killed
// export left under temporary names goes at the next launch (PlaintextTemporaries).
//
// The entries' records are read on the calling thread a batch at a time; their texts are opened, and
// their pictures streamed from their sealed files into the packages, on a worker while the calling
// thread's event loop turns (PreparationRunner): no picture is held whole, whatever its size. Reports through
// a progress made as a child of the thread's current one, which moves as the entries and their
// pictures are written.
class NoteExport
{
public:
    explicit NoteExport(NoteManager &store);

    enum class Outcome
    {
        Finished, // every entry written, or named in failures
        Stopped, // the program quit first: the entries after the one under way are not written
    };
    Outcome run(const QStringList &noteIdentifiers, const QString &folder);

    // The paths written, in the order of the entries.
    const QStringList &writtenPaths() const { return m_written; }
    // Entries not written (missing, unreadable, or their file could not be written), with the reason.
    const LeftOutList &failures() const { return m_failures; }
    qint64 failedCount() const { return m_failures.size(); }
    // Attached pictures of the entries written that were left out (unreadable, or no picture a text can
    // hold), with the reason.
    const LeftOutList &leftOutPictures() const { return m_leftOutPictures; }
    qint64 leftOutPictureCount() const { return m_leftOutPictures.size(); }

    // The date in the user's short date style without time, made safe as a file name; "Untitled"
    // (localised) when that is empty.
    static QString baseName(const QDateTime &dateAssigned);

private:
    NoteManager &m_store;
    QStringList m_written;
    LeftOutList m_failures;
    LeftOutList m_leftOutPictures;
};
