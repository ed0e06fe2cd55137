// SPDX-License-Identifier: MIT
#pragma once

#include "store/Attachment.h"
#include "store/Note.h"
#include "store/NoteManager.h"
#include "store/RealmManager.h"
#include "store/Tag.h"
#include "store/TagAssignment.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class RealmManager;

// The entries of the open library one at a time, with their text, attachments and tags, as value
// objects (NoteManager::entries). Reads answer none, empty or false while no library is open. Main
// thread only; use it within the call.
class EntryReads
{
public:
    explicit EntryReads(const NoteManager &manager);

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
    // The same with only some of its fields (RealmRecords::NoteFields); the others keep a new Note's.
    using NoteFields = RealmManager::NoteFields;
    bool readNote(const QString &identifier, std::optional<Note> &note, NoteFields fields) const;
    // The entries of those identifiers that exist, read at once; none when the read failed.
    std::optional<QList<Note>> notesWithIdentifiers(const QStringList &identifiers) const;
    std::optional<QList<Note>> notesWithIdentifiers(const QStringList &identifiers, NoteFields fields) const;
    // See RealmNoteScans::searchTextSizes; empty while no library is open.
    std::optional<QHash<QString, qint64>> searchTextSizes(const QStringList &identifiers) const;
    // The entry's decrypted rich text (RTFD data).
    std::optional<QByteArray> contentData(const QString &noteIdentifier) const;
    // See RealmSideFiles::detachedContentRead. While no library is open, read answers no data and no
    // problem.
    using ContentRead = RealmManager::ContentRead;
    using DetachedContentRead = RealmManager::DetachedContentRead;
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
    // The open library's data-access object; null while none is open.
    RealmManager *realm() const { return m_manager.realmManager(); }

    const NoteManager &m_manager;
};
