// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ObjectDatabase.h"
#include "platform/RecordSortDescriptor.h"
#include "platform/SecureBytes.h"
#include "platform/SortDescriptor.h"
#include "store/FolderType.h"
#include "store/Note.h"
#include "store/NoteSideFiles.h"
#include "store/PreparationControl.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmAttachment.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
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

class AttachmentFileHold;
class SideFileReader;

// The data-access object over the one open journal database. It answers record queries and makes
// record changes; the changes (marked W) run inside the caller's write transaction, which this class
// never opens itself. No caching: every call is a fresh query. Records never leave the store: the
// facade turns them into value objects. Main thread only.
//
// A change whose write fails answers false (or none) like a change of an unknown record.
//
// Side files (an entry's content file, its attachment and thumbnail files) are sealed under
// blobPassword and follow the caller's write transaction: they are put in place when it commits
// and left as they were when it rolls back (SideFileJournal). An operation that cannot write them
// fails as a whole and stages nothing.
class RealmManager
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

    // Settings
    // None both when there is none and when the read failed.
    std::optional<QString> setting(const QString &key) const;
    // Sets value to the setting's, to none when there is none; false when the read failed.
    virtual bool readSetting(const QString &key, std::optional<QString> &value) const;
    virtual bool putSetting(const QString &value, const QString &key); // W

    // Journals
    // None when the read failed.
    virtual std::optional<QList<RealmFolder>> allRealmFolders() const;
    // None both when there is none and when the read failed.
    std::optional<RealmFolder> realmFolder(const QString &identifier) const;
    // Sets folder to the journal, to none when there is none; false when the read failed.
    virtual bool readRealmFolder(const QString &identifier, std::optional<RealmFolder> &folder) const;
    // The children of parent, or the top-level journals when there is none, in the order of the
    // descriptors and then in database order; none when the read failed.
    virtual std::optional<QList<RealmFolder>> childRealmFolders(
        const std::optional<RealmFolder> &parent, const QList<SortDescriptor> &descriptors) const;
    virtual std::optional<QList<RealmFolder>> rootRealmFolders(const QList<RecordSortDescriptor> &descriptors) const;
    // Counts are none when the read failed.
    virtual std::optional<qint64> childFolderCount(const std::optional<RealmFolder> &parent) const;
    virtual std::optional<qint64> rootFolderCount() const;
    // Every journal below the journal, depth first, parents before children, siblings in database
    // order (an empty list for a journal not stored); none when the read failed. A damaged tree with
    // a cycle lists each journal once.
    virtual std::optional<QStringList> descendantFolderIdentifiers(const QString &identifier) const;
    // W. None when the identifier is taken or the write fails.
    virtual std::optional<RealmFolder> addFolder(const QString &identifier, const QString &name,
                                                 const std::optional<RealmFolder> &parent, FolderType type);
    virtual bool deleteFolder(const QString &identifier);                       // W
    virtual bool renameFolder(const QString &identifier, const QString &name); // W
    // W. False when the journal is unknown, or the new parent is the journal itself or one of its
    // descendants (that would cut the journal off the tree) or its descendants cannot be read. The
    // parent's existence is not checked.
    virtual bool setFolderParent(const QString &identifier, const std::optional<QString> &parentIdentifier);
    // The first journal of each special type. None both when there is none and when the read failed;
    // readRealmFolderOfType tells them apart.
    std::optional<RealmFolder> allRealmFolder() const;
    std::optional<QString> allFolderIdentifier() const;
    std::optional<RealmFolder> trashRealmFolder() const;
    std::optional<QString> trashFolderIdentifier() const;
    std::optional<RealmFolder> unfiledRealmFolder() const;
    std::optional<QString> unfiledFolderIdentifier() const;
    // Sets folder to the first journal of the type, to none when there is none; false when the read
    // failed.
    virtual bool readRealmFolderOfType(FolderType type, std::optional<RealmFolder> &folder) const;
    static QList<RecordSortDescriptor> realmSortDescriptors(const QList<SortDescriptor> &descriptors);

    // Entries
    // None when the read failed.
    virtual std::optional<qint64> noteCount(const QString &folderIdentifier) const;
    // Lists of entries are none when the read failed.
    virtual std::optional<QList<RealmNote>> realmNotes(const QString &folderIdentifier) const;
    // None when the read failed.
    virtual std::optional<QStringList> noteIdentifiers(const QString &folderIdentifier) const;
    virtual std::optional<QList<RealmNote>> allRealmNotes() const;
    // Visits every entry in database order, one at a time, until visit answers false; false when
    // the read failed.
    bool forEachRealmNote(const std::function<bool(const RealmNote &)> &visit) const;
    // Every entry, read in up to `slices` parts at once: the first part on the calling thread, each
    // other one on a thread of its own with a read-only connection of its own, so that the pages are
    // read and decrypted in parallel. visit(slice, record) runs on those threads, for the records of
    // one slice in database order (slices are numbered in database order), and must be safe for
    // different slices at once. A small library, or one in a write transaction, is read as a single
    // slice on the calling thread. False when a read failed; part of the entries may have been
    // visited then.
    bool forEachRealmNoteInSlices(int slices, const std::function<void(int slice, const RealmNote &)> &visit) const;
    // Every entry with only its identifier, journal, assigned date and favourite mark, which an index
    // holds: far less to read than the whole records. The entries come in index order; their
    // rowId() gives the order of forEachRealmNote.
    bool forEachRealmNoteOutline(const std::function<bool(const RealmNote &)> &visit) const;
    // The outlines of the newest `count` entries by assigned date, of one journal or of all, newest
    // first (entries of one date in insertion order). False when the read failed.
    bool forEachNewestRealmNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
        const std::function<void(const RealmNote &)> &visit) const;
    // forEachRealmNoteOutline on a read-only connection of its own, for another thread; empty when no
    // library is open.
    using DetachedOutlineRead = std::function<bool(const std::function<bool(const RealmNote &)> &visit)>;
    DetachedOutlineRead detachedRealmNoteOutlineRead() const;
    // One more than the highest row id of the entries less the lowest: at least the number of entries;
    // none when the read failed.
    std::optional<qint64> realmNoteCountBound() const;
    // A read of every entry, or of only the given properties of each, that runs on other threads
    // while this manager goes on being used: each of up to `slices` threads reads on a connection of
    // its own and takes the next run of rows when done with one (SlicedNoteRead), so that writers
    // never wait long. Stops when visit answers false (false then); false when a read failed. Empty
    // when no library is open.
    using DetachedNoteRead
        = std::function<bool(int slices, const std::function<bool(int slice, const RealmNote &)> &visit)>;
    DetachedNoteRead detachedRealmNoteRead(const QStringList &properties = {}) const;
    // None both when there is none and when the read failed.
    std::optional<RealmNote> realmNote(const QString &identifier) const;
    // What a read of an entry takes. Its search text, megabytes for a long entry, is stored ahead of
    // its dates, time zone, favourite mark, weather and place: a read of any of those passes over it
    // on disk, though without making a copy of it. Fields not read keep a new RealmNote's values.
    enum class NoteFields
    {
        All,
        AllButSearchText,
        // The identifier and the journal alone, stored ahead of the search text.
        Journal,
    };
    // Sets note to the entry, to none when there is none; false when the read failed.
    bool readRealmNote(const QString &identifier, std::optional<RealmNote> &note) const
    {
        return readRealmNote(identifier, note, NoteFields::All);
    }
    virtual bool readRealmNote(const QString &identifier, std::optional<RealmNote> &note, NoteFields fields) const;
    // The entries of those identifiers that exist, in one read, in database order.
    std::optional<QList<RealmNote>> realmNotesWithIdentifiers(const QStringList &identifiers) const
    {
        return realmNotesWithIdentifiers(identifiers, NoteFields::All);
    }
    virtual std::optional<QList<RealmNote>> realmNotesWithIdentifiers(
        const QStringList &identifiers, NoteFields fields) const;
    // The size in bytes of the search texts of those of the entries that exist, found without reading
    // the texts; none when the read failed.
    std::optional<QHash<QString, qint64>> searchTextSizes(const QStringList &identifiers) const;
    // realmNotesWithIdentifiers, whole, on a read-only connection of its own, for another thread;
    // empty when no library is open.
    using DetachedNotesRead = std::function<std::optional<QList<RealmNote>>()>;
    DetachedNotesRead detachedRealmNotesWithIdentifiers(const QStringList &identifiers) const;
    // None both when there is none and when the read failed.
    std::optional<RealmContent> realmContent(const QString &noteIdentifier) const;
    // Sets content to the entry's content record, to none when there is none; false when the read failed.
    virtual bool readRealmContent(const QString &noteIdentifier, std::optional<RealmContent> &content) const;
    // The entries that carry every one of the tags, in database order (an empty list for no tags);
    // none when the read failed.
    virtual std::optional<QList<RealmNote>> realmNotesWithTags(const QStringList &tagIdentifiers) const;
    // The start of each day (in the current time zone) that has an entry of the journal, or of any
    // journal but the Trash for the All journal, mapped to whether one of its entries is a favourite;
    // none when the read failed.
    virtual std::optional<QMap<QDateTime, bool>> assignedDates(const QString &folderIdentifier) const;
    // assignedDates on a read-only connection of its own, for another thread: none when the read
    // failed. Empty when no library is open.
    using DetachedDatesRead = std::function<std::optional<QMap<QDateTime, bool>>()>;
    DetachedDatesRead detachedAssignedDates(const QString &folderIdentifier) const;

    // Tags
    virtual std::optional<RealmTag> addTag(const QString &identifier, const QString &name); // W
    // None both when there is none and when the read failed.
    std::optional<RealmTag> realmTag(const QString &identifier) const;
    // Sets tag to the tag, to none when there is none; false when the read failed.
    virtual bool readRealmTag(const QString &identifier, std::optional<RealmTag> &tag) const;
    virtual bool deleteTag(const QString &identifier);                       // W, assignments stay
    virtual bool renameTag(const QString &identifier, const QString &name); // W
    virtual std::optional<QList<RealmTag>> allRealmTags() const;             // by name; none when the read failed
    // None both when there is none and when the read failed.
    std::optional<RealmTagAssignment> realmTagAssignment(const QString &identifier) const;
    // Sets assignment to the tag assignment, to none when there is none; false when the read failed.
    virtual bool readRealmTagAssignment(const QString &identifier, std::optional<RealmTagAssignment> &assignment) const;
    // The entry's tag assignments in database order; none when the read failed.
    virtual std::optional<QList<RealmTagAssignment>> realmTagAssignments(const QString &noteIdentifier) const;
    virtual void deleteTagAssignments(const QString &tagIdentifier); // W

    // Entry records and side files. Writes need a non-empty blobPassword and a Note that carries
    // its content data, paperclips and tag log; otherwise, or when a seal or write fails, they
    // answer none (an empty update) and leave nothing behind. A paperclip without data or
    // thumbnail gets neither record nor files, unless its files were written ahead (below).
    //
    // Files written ahead that the writes below take instead of sealing the same bytes (NoteManager
    // sets them for one save request); those not taken stay with their owner.
    void setPreparedSideFiles(std::shared_ptr<PreparedSideFiles> files) { m_prepared = std::move(files); }
    // For another thread: seals the data and thumbnail of every New paperclip that carries both under
    // blobPassword and writes them ahead as temporaries, reporting progress(done, total) after each
    // file. None when a seal or a write fails, leaving nothing behind. Empty when blobPassword is empty.
    using DetachedAttachmentPreparation = std::function<std::shared_ptr<PreparedSideFiles>(
        const Paperclips &paperclips, const std::function<void(int done, int total)> &progress)>;
    DetachedAttachmentPreparation detachedAttachmentPreparation() const;
    // For another thread: seals a picture being attached, read from its file a piece at a time, and its
    // thumbnail into temporaries of the attachment directory (SealedAttachmentFiles::make). The writes
    // below store a New paperclip that carries no data from the second names of those files written
    // ahead for it (SealedAttachmentFiles::writeAhead). Empty when blobPassword is empty.
    using DetachedAttachmentSealing = std::function<SealedAttachmentFiles::Made(QIODevice &picture, qint64 length,
        const SealedAttachmentFiles::Thumbnail &thumbnail, const std::atomic_bool &stop)>;
    DetachedAttachmentSealing detachedAttachmentSealing() const;
    // For another thread: seals a new entry's content under blobPassword and writes it ahead as the
    // temporary of a content record to be, recorded in files for the entry (PreparedSideFiles::
    // addNewNoteContent); adding the entry with that content then takes it. False when the seal or the write
    // fails, leaving nothing behind. Empty when blobPassword is empty.
    using DetachedContentPreparation
        = std::function<bool(PreparedSideFiles &files, const QString &noteIdentifier, const QByteArray &content)>;
    DetachedContentPreparation detachedContentPreparation() const;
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

    // W. The new entry's records, its side files staged.
    virtual std::optional<NoteObjects> makeNoteObjects(const Note &note);
    // W. A copy made ahead, its files staged as they were written (RealmNoteWriter::makeCopiedNoteObjects).
    std::optional<NoteObjects> makeCopiedNoteObjects(const Note &note, const PreparedSideFiles::NoteCopy &copy);
    // W. The same, taking the note's content (RealmNoteWriter::makeNoteObjectsTakingContent).
    std::optional<NoteObjects> makeNoteObjectsTakingContent(Note &note);
    // W. Rewrites the content file, stages new attachments and the removal of deleted ones, and
    // sets the fields of the stored entry. Empty when a record it needs cannot be read.
    virtual NoteUpdate updateNote(const Note &note);
    // W. Deletes the entry's content, attachment, tag-assignment and entry records and stages the
    // removal of its side files; false, changing nothing, when its records cannot be read or the
    // database refused a change.
    virtual bool deleteNote(const RealmNote &record);
    // The decrypted bytes of a side file; none when blobPassword is empty, the identifier is not a
    // side file's, or the file is missing, unreadable or does not open.
    virtual std::optional<QByteArray> contentData(const QString &noteIdentifier) const;
    // The same for the entry's content record already read (none: the entry has none).
    std::optional<QByteArray> contentData(const std::optional<RealmContent> &content) const;
    // Why contentData of the entry answers none, in words for the user; none when it reads.
    std::optional<QString> contentProblem(const QString &noteIdentifier) const;
    // What a read of an entry's text gives: its RTFD data, or why there is none in the words of
    // contentProblem.
    struct ContentRead
    {
        std::optional<QByteArray> data;
        QString problem;
    };
    // The entry's text for another thread: its record is read now and its file, which may be large,
    // when read runs (on any thread; it touches no database). size is the file's as found now, 0
    // when there is none.
    struct DetachedContentRead
    {
        qint64 size = 0;
        std::function<ContentRead()> read;
    };
    DetachedContentRead detachedContentRead(const QString &noteIdentifier) const;
    // The same for the entry's content record already read (none: the entry has none).
    std::optional<QString> contentProblem(const std::optional<RealmContent> &content) const;
    virtual std::optional<QByteArray> attachmentData(const QString &attachmentIdentifier) const;
    // For another thread: why an attachment's picture or thumbnail file cannot be read whole (missing,
    // unreadable, failing its check), in words for the user; none when both open. It reads the files
    // alone, never the database. A file found whole or damaged before in this run is not read again
    // while it is unchanged (WholeFileMemory). One that another thread checks now is not waited for:
    // the answer is later, and resume is called, on that thread, once its check is over, to ask
    // again. It gives up within a file once cancelled turns true; its answer then means nothing.
    // Empty when blobPassword is empty.
    struct AttachmentFilesFinding
    {
        std::optional<QString> problem;
        bool later = false;
    };
    using DetachedAttachmentCheck = std::function<AttachmentFilesFinding(
        const QString &attachmentIdentifier, const std::atomic_bool &cancelled, const std::function<void()> &resume)>;
    DetachedAttachmentCheck detachedAttachmentCheck() const;
    // The names of the text and picture files of each entry, in the order given, read set-wise: an
    // entry that does not exist has none. None when the read failed.
    virtual std::optional<QList<NoteSideFiles>> sideFilesOfNotes(const QStringList &noteIdentifiers) const;
    // The reader of the library's side files, for reads on another thread (it reads files alone).
    SideFileReader sideFileReader() const;
    // The files of the attachments of an entry being shown, read on any thread when asked and kept
    // readable under a temporary name should the library remove them meanwhile (AttachmentFileHold).
    // It reads the files alone, never the database. Null when blobPassword is empty.
    std::shared_ptr<AttachmentFileHold> holdAttachmentFiles(const QStringList &attachmentIdentifiers) const;
    virtual std::optional<QByteArray> attachmentThumbnailData(const QString &attachmentIdentifier) const;
    // The attachment's data file as stored, still encrypted: reading it derives no key, so a caller
    // that may never need the data keeps this and opens it later with openSealedData. None when the
    // identifier is not a side file's or the file is missing, unreadable or holds no container.
    virtual std::optional<QByteArray> sealedAttachmentData(const QString &attachmentIdentifier) const;
    // The same for the entry's content file and for the attachment's thumbnail file.
    virtual std::optional<QByteArray> sealedContentData(const QString &noteIdentifier) const;
    virtual std::optional<QByteArray> sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const;
    // W. A second name for the content file staged in the open write transaction, which outlives
    // its end (SideFileJournal::linkStagedWrite); the caller removes it.
    std::optional<QString> linkStagedContent(const QString &contentIdentifier) const
    {
        return m_sideFiles.linkStagedWrite(SideFileJournal::Directory::Content, contentIdentifier);
    }
    // Opens bytes read by the sealed… readers with blobPassword; none when they do not open.
    virtual std::optional<QByteArray> openSealedData(const QByteArray &sealed) const;
    // Opens each, side by side on worker threads (the key derivations dominate); the results in
    // the same order. Touches no database and no other state of this object but blobPassword.
    virtual QList<std::optional<QByteArray>> openSealedDataList(const QList<QByteArray> &sealed) const;
    // Sets attachment to the attachment record, to none when there is none; false when the read failed.
    virtual bool readRealmAttachment(const QString &identifier, std::optional<RealmAttachment> &attachment) const;
    // The identifiers of the entry's attachments, in database order; none when the read failed.
    virtual std::optional<QStringList> realmAttachments(const QString &noteIdentifier) const;
    // The entry's attachment records themselves, in database order, in one read; none when it failed.
    virtual std::optional<QList<RealmAttachment>> realmAttachmentsOfNote(const QString &noteIdentifier) const;

    // Bulk operations (W). Each reports through a Progress made as a child of the thread's current
    // one, updated every 100 entries and completed at the end.
    //
    // Every entry of the journal moved to the target, stored already; the moved records, or none
    // when the database refused the change.
    virtual std::optional<QList<RealmNote>> moveAllNotes(
        const QString &fromFolderIdentifier, const QString &toFolderIdentifier);
    // The listed entries moved to the target; unknown identifiers are passed over. None when the
    // entries could not be read.
    virtual std::optional<QList<RealmNote>> moveNotes(
        const QStringList &noteIdentifiers, const QString &toFolderIdentifier);
    // A copy in the target journal of every listed entry that lies elsewhere; none when the entries,
    // their attachments or tags could not be read or a copy's side files could not be written
    // (nothing is then staged). An entry whose text, picture or thumbnail file cannot be read whole
    // is left out, never copied without it, and named in uncopied.
    virtual std::optional<QList<NoteObjects>> copyNotes(
        const QStringList &noteIdentifiers, const QString &toFolderIdentifier, QList<UncopiedNote> *uncopied = nullptr);
    // Deletes every entry of the Trash as deleteNote does, by whole sets of records; the files go on
    // a worker after the commit. False when there is no Trash journal or the database refused a change.
    virtual bool emptyTrash();
    // Blocks until the files of emptied entries are gone.
    void waitForSideFileRemovals();

    // Quick entries already made entries (ImportedQuickEntry): whether the one with this exchange
    // identifier is among them, which a failed read cannot pass for.
    enum class Imported
    {
        Yes,
        No,
        Unreadable,
    };
    Imported isQuickEntryImported(const QString &exchangeIdentifier) const;
    bool recordImportedQuickEntry(const QString &exchangeIdentifier); // W, fails when it is recorded
    // W. Forgets those whose quick entry no longer waits; false when the database refused.
    bool forgetImportedQuickEntriesExcept(const QSet<QString> &waiting);
    // Whether any is recorded; true when the database could not be read.
    bool hasImportedQuickEntries() const;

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
    // The store's configuration for a read-only connection of another thread.
    DatabaseConfiguration readerConfiguration() const;

    std::unique_ptr<ObjectDatabase> m_realm;
    SecureBytes m_encryptionKey;
    QString m_storePath;
    QString m_contentDirectoryPath;
    QString m_attachmentDirectoryPath;
    QString m_blobPassword;
    DatabaseError m_connectError;
    // Thumbnails without their attachment file, as connect found them.
    QList<QByteArray> m_strayThumbnails;
    bool m_createsDatabase = true;
    bool m_writesAtConnect = true;
    std::shared_ptr<PreparedSideFiles> m_prepared;
    // Declared after the handle, so that it lets go of the handle before the handle closes.
    SideFileJournal m_sideFiles;
};
