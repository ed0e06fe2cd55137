// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class NoteManager;

// Writes entries to rich-text files in a folder, one file each: an .rtfd package (a directory of
// "TXT.rtf" and its images) when the entry's text holds images or pictures are attached to it (they
// follow the text), else an .rtf file. A file is named
// by the entry's assigned date; a name already taken (by a file, folder or link) gets the first
// free " 1", " 2", ... suffix. What is written is a plaintext copy of encrypted entries: only its
// owner may read it (PrivateFiles). Entries are opened several at once. Reports through a progress
// of entries + 1 units made as a child of the thread's current one, full only at the end.
class NoteExport
{
public:
    explicit NoteExport(NoteManager &store);

    void run(const QStringList &noteIdentifiers, const QString &folder);

    // The paths written, in the order of the entries.
    const QStringList &writtenPaths() const { return m_written; }
    // Entries not written: missing, unreadable, or their file could not be written.
    qint64 failedCount() const { return m_failed; }
    // Attached pictures of the entries written that were left out: unreadable, or no picture the text holds.
    qint64 leftOutPictureCount() const { return m_leftOutPictures; }

    // The date in the user's short date style without time, made safe as a file name; "Untitled"
    // (localised) when that is empty.
    static QString baseName(const QDateTime &dateAssigned);

private:
    void write(
        const QString &folder, const QString &baseName, const QByteArray &contentData, const QString &noteIdentifier);

    NoteManager &m_store;
    QStringList m_written;
    qint64 m_failed = 0;
    qint64 m_leftOutPictures = 0;
};
