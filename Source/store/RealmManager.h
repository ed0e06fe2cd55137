// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ObjectDatabase.h"
#include "platform/RecordSortDescriptor.h"
#include "platform/SecureBytes.h"
#include "platform/SortDescriptor.h"
#include "store/ContainerSealer.h"
#include "store/FolderType.h"
#include "store/Note.h"
#include "store/NoteSideFiles.h"
#include "store/PreparationControl.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmAttachment.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
#include "store/RealmRecords.h"
#include "store/RealmTag.h"
#include "store/RealmTagAssignment.h"
#include "store/SealedAttachmentFiles.h"
#include "store/SideFileJournal.h"
#include "store/UncopiedNote.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ImportedQuickEntries;
class RealmBulkOperations;
class RealmNoteScans;
class RealmNoteWriter;
class RealmSideFiles;

// The data-access object over the one open journal database, handed out by job: its records
// (records()), the reads of every entry (noteScans()), the side files (sideFiles()), the writes of
// entries (noteWriter()), the bulk operations (bulkOperations()) and the record of imported quick
// entries (importedQuickEntries()). A face holds the manager's parts: use it within the call. Changes
// (marked W) run inside the caller's write transaction, which this class never opens itself. No
// caching: every call is a fresh query. Records never leave the store: the facade turns them into
// value objects. Main thread only.
//
// A change whose write fails answers false (or none) like a change of an unknown record.
//
// Side files (an entry's content file, its attachment and thumbnail files) are sealed under
// blobPassword and follow the caller's write transaction: they are put in place when it commits
// and left as they were when it rolls back (SideFileJournal). An operation that cannot write them
// fails as a whole and stages nothing.
//
// The records are a protected base, so that a test's manager overrides a read as before and every
// face that reads through records() meets the override.
class RealmManager : protected RealmRecords
{
public:
    // The records of a new entry, not yet stored: the caller adds them in this order.
    struct NoteObjects
    {
        RealmContent content;
        RealmNote note;
        QList<RealmAttachment> attachments;
        QList<RealmTagAssignment> tagAssignments;
    };
    // What an edit changes: the stored content and entry records (the entry with its new fields, to
    // be stored again), and the records to add and to delete. Without content and entry record the
    // update failed and nothing was changed.
    struct NoteUpdate
    {
        std::optional<RealmContent> content;
        std::optional<RealmNote> note;
        QList<RealmAttachment> attachmentsToAdd;
        QList<RealmAttachment> attachmentsToRemove;
        QList<RealmTagAssignment> tagAssignmentsToAdd;
        QList<RealmTagAssignment> tagAssignmentsToRemove;
    };

    RealmManager(const SecureBytes &encryptionKey, const QString &storePath, const QString &contentDirectoryPath,
                 const QString &attachmentDirectoryPath);
    virtual ~RealmManager();
    RealmManager(const RealmManager &) = delete;
    RealmManager &operator=(const RealmManager &) = delete;

    const QString &blobPassword() const { return m_blobPassword; }
    void setBlobPassword(const QString &password) { m_blobPassword = password; }
    // Seals small data under the blob password of this moment, its keys derived once for as long as
    // the password stays; null while the password is empty. Main thread; the sealer runs anywhere.
    std::shared_ptr<const ContainerSealer> containerSealer() const;

    // Opens the database file with the key and every record class. On failure prints
    // "Error connecting to database: <error>" on standard output and keeps the earlier handle.
    virtual bool connect();
    ObjectDatabase *realm() const { return m_realm.get(); }
    // Why the last connect failed.
    const DatabaseError &connectError() const { return m_connectError; }
    // False: connect opens an existing database file only, and never makes one.
    void setCreatesDatabase(bool creates) { m_createsDatabase = creates; }
    // False: connect writes nothing to the database. It still carries out the side-file changes of
    // transactions that committed just before the program stopped, but leaves their records, and
    // the temporaries of transactions that never committed, and the tables the file lacks, to
    // finishSideFileChanges.
    void setWritesAtConnect(bool writes) { m_writesAtConnect = writes; }
    // Makes the missing tables, forgets what connect carried out and deletes leftover temporaries;
    // false when that failed.
    bool finishSideFileChanges();

    // A read of every page of the database (ObjectDatabase::integrityProblems, Quick) for another
    // thread, on a read-only connection of its own. None, with the cause in *error, when it could
    // not run to its end or the connection did not open (then *error may well mean damage). Empty
    // when no library is open.
    using DetachedPageCheck = std::function<std::optional<QStringList>(DatabaseError *error)>;
    virtual DetachedPageCheck detachedPageCheck() const;

    const QString &storePath() const { return m_storePath; }
    const QString &contentDirectoryPath() const { return m_contentDirectoryPath; }
    const QString &attachmentDirectoryPath() const { return m_attachmentDirectoryPath; }

    // Reads of every entry for another thread (RealmNoteScans).
    using DetachedOutlineRead = std::function<bool(const std::function<bool(const RealmNote &)> &visit)>;
    using DetachedNoteRead
        = std::function<bool(int slices, const std::function<bool(int slice, const RealmNote &)> &visit)>;
    using DetachedDatesRead = std::function<std::optional<QMap<QDateTime, bool>>()>;
    using DetachedNotesRead = std::function<std::optional<QList<RealmNote>>()>;
    // Which fields of an entry a read takes (RealmRecords::readRealmNote).
    using NoteFields = RealmRecords::NoteFields;
    // Side files written ahead and checked on another thread (RealmSideFiles).
    using DetachedAttachmentPreparation = std::function<std::shared_ptr<PreparedSideFiles>(
        const Paperclips &paperclips, const std::function<void(int done, int total)> &progress)>;
    using DetachedContentPreparation
        = std::function<bool(PreparedSideFiles &files, const QString &noteIdentifier, const QByteArray &content)>;
    using DetachedAttachmentSealing = std::function<SealedAttachmentFiles::Made(QIODevice &picture, qint64 length,
        const SealedAttachmentFiles::Thumbnail &thumbnail, const std::atomic_bool &stop)>;
    // What a read of an entry's text gives: its RTFD data, or why there is none in the words of
    // RealmSideFiles::contentProblem.
    struct ContentRead
    {
        std::optional<QByteArray> data;
        QString problem;
    };
    // The entry's text for another thread (RealmSideFiles::detachedContentRead): size is its file's
    // as found when it was made, 0 when there is none.
    struct DetachedContentRead
    {
        qint64 size = 0;
        std::function<ContentRead()> read;
    };
    // What a check of an attachment's files found (RealmSideFiles::detachedAttachmentCheck).
    struct AttachmentFilesFinding
    {
        std::optional<QString> problem;
        bool later = false;
    };
    using DetachedAttachmentCheck = std::function<AttachmentFilesFinding(
        const QString &attachmentIdentifier, const std::atomic_bool &cancelled, const std::function<void()> &resume)>;

    // The faces. Records, side files and scans read through records(), so a test's override of a
    // read holds for them too.
    RealmRecords &records() { return *this; }
    const RealmRecords &records() const { return *this; }
    RealmNoteScans noteScans() const;
    RealmSideFiles sideFiles() const;
    // W. The writes of entry records and their side files, which take the files written ahead. They
    // need a non-empty blobPassword and a Note that carries its content data, paperclips and tag log;
    // otherwise, or when a seal or write fails, they answer none (an empty update) and leave nothing
    // behind. A paperclip without data or thumbnail gets neither record nor files.
    RealmNoteWriter noteWriter();
    // W. Every entry of a journal moved, listed entries moved or copied, the Trash emptied; needs an
    // open library.
    RealmBulkOperations bulkOperations();
    ImportedQuickEntries importedQuickEntries() const;

    // Files written ahead that the writes take instead of sealing the same bytes (NoteManager
    // sets them for one save request); those not taken stay with their owner.
    void setPreparedSideFiles(std::shared_ptr<PreparedSideFiles> files) { m_prepared = std::move(files); }
    // A copy of the listed entries made ahead on other threads, in two steps that touch nothing of
    // this manager. Planning reads the sources not yet in the target, on a read-only connection of
    // its own, and the sizes of their files; unless asked to stop before it begins. The plan's prepare
    // then opens each file of a source, seals it afresh under the copy's new name and writes it as a
    // temporary, one file at a time, reporting after each; a source that cannot be read whole is
    // noted as left out. It fails whole, leaving nothing behind, when a file cannot be written or it
    // is asked to stop (before each source, and between the pieces of a file). copyNotes takes the
    // copies made ahead while their sources are stored as they were, and leaves a source changed
    // meanwhile to be made ahead again (UncopiedNote::changed).
    struct CopyPlan
    {
        enum class Status
        {
            Planned,
            Unreadable, // the records could not be read
            Stopped,
        };
        Status status = Status::Planned;
        qint64 byteCount = 0; // of the files prepare reads
        int fileCount = 0;
        // Empty when there is nothing to copy.
        std::function<PreparedSideFiles::Outcome(const PreparationControl &control)> prepare;
    };
    using DetachedCopyPlanning = std::function<CopyPlan(const PreparationControl &control)>;
    // Empty when no library is open or it holds no password for its files (copyNotes then does all
    // of the work).
    DetachedCopyPlanning detachedCopyPlanning(
        const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const;
    PreparedSideFiles *preparedSideFiles() const { return m_prepared.get(); }
    // W. A second name for the content file staged in the open write transaction, which outlives
    // its end (SideFileJournal::linkStagedWrite); the caller removes it.
    std::optional<QString> linkStagedContent(const QString &contentIdentifier) const
    {
        return m_sideFiles.linkStagedWrite(SideFileJournal::Directory::Content, contentIdentifier);
    }
    // Blocks until the files of emptied entries are gone. Only tests call it.
    void waitForSideFileRemovals();

    // Removes the thumbnail files whose attachment had neither its file (when connect looked) nor
    // has a record: left by a removal that an earlier version cut short. The number removed.
    int removeStrayThumbnails();

    // Tests inject failing side-file writes, and slow removals for the worker, here.
    void setSideFileWriter(SideFileJournal::FileWriter writer) { m_sideFiles.setFileWriter(std::move(writer)); }
    void setSideFileStreamWriter(SideFileJournal::StreamWriter writer)
    {
        m_sideFiles.setStreamWriter(std::move(writer));
    }
    void setSideFileRemover(SideFileJournal::FileRemover remover)
    {
        m_sideFiles.setBackgroundRemover(std::move(remover));
    }

private:
    ObjectDatabase *database() const override { return m_realm.get(); }
    // The store's configuration for a read-only connection of another thread.
    DatabaseConfiguration readerConfiguration() const;

    std::unique_ptr<ObjectDatabase> m_realm;
    SecureBytes m_encryptionKey;
    QString m_storePath;
    QString m_contentDirectoryPath;
    QString m_attachmentDirectoryPath;
    QString m_blobPassword;
    mutable std::shared_ptr<const ContainerSealer> m_containerSealer;
    DatabaseError m_connectError;
    // Thumbnails without their attachment file, as connect found them.
    QList<QByteArray> m_strayThumbnails;
    bool m_createsDatabase = true;
    bool m_writesAtConnect = true;
    std::shared_ptr<PreparedSideFiles> m_prepared;
    // Declared after the handle, so that it lets go of the handle before the handle closes.
    SideFileJournal m_sideFiles;
};
