// SPDX-License-Identifier: MIT
#pragma once

#include "store/Attachment.h"
#include "store/ContentRead.h"
#include "store/Note.h"
#include "store/NoteFields.h"
#include "store/Tag.h"
#include "store/TagAssignment.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RealmManager;

// The entries of the open library one at a time, with their text, attachments and tags, as value
// objects (NoteManager::entries). Reads answer none, empty or false while no library is open. Main
// thread only; use it within the call.
class EntryReads
{
public:
    // Over the open library's data-access object; null while none is open.
    explicit EntryReads(const RealmManager *realm);

    // Every entry (an empty list while no library is open); none when the read failed.
    std::optional<QList<Note>> allNotes() const;
    // The entries that carry every one of the tags (an empty list for no tags, or while no library is
    // open); none when the read failed.
    std::optional<QList<Note>> notesWithTags(const QStringList &tagIdentifiers) const;
    // None both when there is none and when the read failed.
    std::optional<Note> note(const QString &identifier) const;
    // Sets note to the entry, to none when there is none; false when the read failed or no library
    // is open.
    bool readNote(const QString &identifier, std::optional<Note> &note) const;
    // The same with only some of its fields; the others keep a new Note's.
    using NoteFields = ::NoteFields;
    bool readNote(const QString &identifier, std::optional<Note> &note, NoteFields fields) const;
    // The entries of those identifiers that exist, read at once; none when the read failed.
    std::optional<QList<Note>> notesWithIdentifiers(const QStringList &identifiers) const;
    std::optional<QList<Note>> notesWithIdentifiers(const QStringList &identifiers, NoteFields fields) const;
    // The size in bytes of the search texts of those of the entries that exist, found without reading
    // the texts (an empty map while no library is open); none when the read failed.
    std::optional<QHash<QString, qint64>> searchTextSizes(const QStringList &identifiers) const;
    // The entry's decrypted rich text (RTFD data); none when the library holds no password for its
    // files, the entry has no text file or it is missing, unreadable or does not open.
    std::optional<QByteArray> contentData(const QString &noteIdentifier) const;
    // The entry's text for another thread: its record is read now and its file, which may be large,
    // when read runs (on any thread; it touches no database). While no library is open, read answers
    // no data and no problem.
    using ContentRead = ::ContentRead;
    using DetachedContentRead = ContentRead::Detached;
    DetachedContentRead detachedContentRead(const QString &noteIdentifier) const;
    // Which write of the entry's text file is stored (ContentRead::version), from the file's last bytes
    // alone: another answer than the one a read gave means the file was written since. None when the
    // entry's record or file cannot be read, or no library is open.
    std::optional<QByteArray> contentVersion(const QString &noteIdentifier) const;
    // Why the entry's text cannot be read (its file missing, unreadable or failing its check), in
    // words for the user; none when it reads, or when no library is open.
    std::optional<QString> contentProblem(const QString &noteIdentifier) const;
    // The identifiers of the entry's attachments, in database order (an empty list while no library
    // is open); none when the read failed.
    std::optional<QStringList> attachments(const QString &noteIdentifier) const;
    // The entry's attachments themselves, in database order, in one read (an empty list while no
    // library is open); none when the read failed.
    std::optional<QList<Attachment>> noteAttachments(const QString &noteIdentifier) const;
    // The attachment's decrypted data and thumbnail; none as for contentData.
    std::optional<QByteArray> attachmentData(const QString &attachmentIdentifier) const;
    std::optional<QByteArray> attachmentThumbnailData(const QString &attachmentIdentifier) const;
    // None both when there is none and when the read failed.
    std::optional<Attachment> attachment(const QString &attachmentIdentifier) const;
    // Sets attachment to the attachment, to none when there is none; false when the read failed or no
    // library is open.
    bool readAttachment(const QString &attachmentIdentifier, std::optional<Attachment> &attachment) const;
    // Every tag by name (an empty list while no library is open); none when the read failed.
    std::optional<QList<Tag>> allTags() const;
    // None both when there is none and when the read failed.
    std::optional<Tag> tag(const QString &identifier) const;
    // Sets tag to the tag, to none when there is none; false when the read failed or no library is open.
    bool readTag(const QString &identifier, std::optional<Tag> &tag) const;
    // The entry's tag assignments (an empty list while no library is open); none when the read failed.
    std::optional<QList<TagAssignment>> tagAssignments(const QString &noteIdentifier) const;

private:
    const RealmManager *m_realm;
};
