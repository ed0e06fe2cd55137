// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseConfiguration.h"
#include "platform/ObjectDatabase.h"
#include "platform/SecureBytes.h"
#include "store/ContainerSealer.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmNoteWriter.h"
#include "store/RealmRecords.h"
#include "store/SideFileJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ImportedQuickEntries;
class RealmBulkOperations;

// The data-access object over the one open journal database, handed out by job: the records that the
// writes read and change (records()), the writes of entries (noteWriter()), the bulk operations
// (bulkOperations()) and the record of imported quick entries (importedQuickEntries()). The facade's
// faces (JournalReads, EntryReads, EntryScans, SealedFiles) query the open database (realm()) over it.
// A face holds the manager's parts: use it within the call. Changes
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
class RealmManager : protected RealmRecords
{
public:
    // The records of a new entry, and what an edit changes (RealmNoteWriter).
    using NoteObjects = RealmNoteWriter::NoteObjects;
    using NoteUpdate = RealmNoteWriter::NoteUpdate;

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

    // The configuration of the read-only connections that reads on other threads open.
    DatabaseConfiguration readerConfiguration() const;
    // The side files' folders and the journal of their changes, for the readers of side files.
    const SideFileJournal &sideFileJournal() const { return m_sideFiles; }

    RealmRecords &records() { return *this; }
    const RealmRecords &records() const { return *this; }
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
    // Tests fail some reads here, as a busy or unreadable file fails them: the check is asked before
    // each read of the open connection and of those connect makes later (ObjectDatabase::setReadCheck).
    void setReadCheck(ObjectDatabase::ReadCheck check)
    {
        m_readCheck = std::move(check);
        if (m_realm)
            m_realm->setReadCheck(m_readCheck);
    }

private:
    ObjectDatabase *database() const override { return m_realm.get(); }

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
    ObjectDatabase::ReadCheck m_readCheck;
    // Declared after the handle, so that it lets go of the handle before the handle closes.
    SideFileJournal m_sideFiles;
};
