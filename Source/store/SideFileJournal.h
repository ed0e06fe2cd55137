// SPDX-License-Identifier: MIT
#pragma once

#include "store/PendingFileChange.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BackgroundFileRemover;
class QIODevice;
class ObjectDatabase;
class TemporaryClaim;

// Ties the side files of a library (content, attachment and thumbnail files) to the write
// transaction that changes their records. A new or rewritten file is written, synced, as a
// temporary beside its target and put in place only when the transaction commits; a removal waits
// for the commit; a rolled-back transaction leaves every file as it was. A transaction one of whose
// temporaries is gone does not commit. Each change is recorded
// (PendingFileChange) in the same transaction, so that the changes of a committed transaction are
// carried out when the library opens again, even when the program stopped right after the commit.
// Removals staged as background ones are carried out after the commit on a worker thread; their
// records are forgotten only once their files are gone, so the next open finishes what a close or a
// crash cut short. The temporaries are this process's (TemporaryClaim): another process that opens the
// library leaves them alone while this one runs.
class SideFileJournal
{
public:
    enum class Directory { Content = 0, Attachment = 1 };
    // Writes bytes to a new file at path; true when every byte reached the disk.
    using FileWriter = std::function<bool(const QString &path, const QByteArray &bytes)>;
    // Writes a new file at path with what fill writes to it, a piece at a time: written when fill
    // answered true and every byte reached the disk.
    using FileFiller = std::function<bool(QIODevice &file)>;
    // What such a write came to; when not written, the system's words for what failed (making the
    // file, writing or syncing it), which are the file's own when fill gave up.
    struct FileWrite
    {
        bool written = false;
        QString error;

        explicit operator bool() const { return written; }
    };
    using StreamWriter = std::function<FileWrite(const QString &path, const FileFiller &fill)>;
    // Removes one file; true when it is gone now because of this call.
    using FileRemover = std::function<bool(const QString &path)>;
    // Asked before each removal of a side file, on any thread: true when it took the file away itself
    // (a reader of the process still needs it and keeps it under another name).
    using RemovalHook = bool (*)(const QString &path);

    SideFileJournal(const QString &contentDirectoryPath, const QString &attachmentDirectoryPath);
    // Deletes the temporaries of a transaction still open.
    ~SideFileJournal();
    SideFileJournal(const SideFileJournal &) = delete;
    SideFileJournal &operator=(const SideFileJournal &) = delete;

    // The database whose write transactions the changes follow; changes staged with an earlier one
    // are dropped with their temporaries.
    void setDatabase(ObjectDatabase *database);

    // Empty when the directory is not known.
    const QString &directoryPath(Directory directory) const;

    // Inside a write transaction: writes bytes to a temporary beside fileName and records that it
    // replaces fileName at the commit. False, leaving nothing behind, when the directory is not
    // known or the write or the record fails.
    bool stageWrite(Directory directory, const QString &fileName, const QByteArray &bytes);
    // The same for a temporary written ahead, outside the transaction (PreparedSideFiles): only the
    // record is made. False when it fails; the temporary is then still the caller's.
    bool stageWritten(Directory directory, const QString &fileName, const QString &temporaryName);
    // Inside a write transaction: records that fileName is removed after the commit and then, when
    // that removal succeeded, companionName. False when the record fails.
    bool stageRemoval(Directory directory, const QString &fileName, const QString &companionName = QString());
    // The same, carried out by the worker after the commit: the commit and its notifications do not
    // wait for unlink(2).
    bool stageBackgroundRemoval(Directory directory, const QString &fileName, const QString &companionName);
    // Blocks until the worker has carried out every committed background removal.
    void waitForBackgroundRemovals();

    // Inside the write transaction that staged it: the path of a second name (a fresh temporary of
    // fileName, a hard link) for the temporary staged to replace fileName, which the end of the
    // transaction leaves in place. The caller removes it; one that a crash leaves behind goes at the
    // next open with the other unrecorded temporaries. None when there is no such temporary or the
    // link fails.
    std::optional<QString> linkStagedWrite(Directory directory, const QString &fileName) const;
    // An operation that fails part-way drops what it staged since its mark.
    qsizetype mark() const { return m_staged.size(); }
    void discardSince(qsizetype mark);

    // At open, outside a write transaction: carries out the changes that committed transactions
    // recorded, forgets them, and then deletes every temporary that no remaining record names.
    // False when the records could not be read or forgotten (the temporaries then stay). visitName,
    // when given, is shown the name of every other file of the directories on the way.
    using NameVisitor = std::function<void(Directory directory, const QByteArray &name)>;
    bool rollForward(const NameVisitor &visitName = {});
    // rollForward in two steps, for a library that must not be written before it has been read
    // whole: the first carries out the recorded changes and writes nothing to the database; the
    // second, outside a write transaction, forgets them and then deletes the temporaries that were
    // there at the first and that no remaining record names. The second answers false when the
    // records could not be read or forgotten (the temporaries then stay).
    bool carryOutRecordedChanges(const NameVisitor &visitName = {});
    bool forgetCarriedOutChanges();

    // Tests inject failing writes here; files written a piece at a time go to it whole. An empty
    // writer brings back the file system's own.
    void setFileWriter(FileWriter writer);
    // Tests inject writes of files written a piece at a time here, to fail before or while they fill;
    // an empty one brings back the library's own.
    void setStreamWriter(StreamWriter writer);
    // The writers, for files written ahead on another thread.
    const FileWriter &fileWriter() const { return m_writeFile; }
    const StreamWriter &streamWriter() const { return m_writeStream; }
    // Tests and benchmarks inject slow removals for the worker here.
    void setBackgroundRemover(FileRemover remover);

    // In every temporary's name (TemporaryClaim::temporaryName).
    static QString temporaryMarker();
    // The one hook of the process, or none.
    static void setRemovalHook(RemovalHook hook);

private:
    void writeEnded(bool committed);
    // Why the open write transaction must not commit: a temporary staged to replace a file is gone (taken
    // by a tidy of another process, or by hand), and the commit would name a file never put in place.
    std::optional<QString> missingTemporary() const;
    bool forgetSettled();
    // Records a change whose temporary (if any) is already written; no temporary means a removal.
    bool stageRecord(
        Directory directory, const QString &fileName, const QString &temporaryName, const QString &companionName);
    // The process's claim on the temporaries of the directory, held from the first one staged until the
    // database changes.
    TemporaryClaim &claim(Directory directory);
    // again: the change is carried out once more, at open, after the program stopped.
    bool apply(const PendingFileChange &change, QStringList &touchedDirectories, bool again) const;
    void deleteTemporary(const PendingFileChange &change) const;
    static void syncDirectories(const QStringList &directories);

    ObjectDatabase *m_database = nullptr;
    QString m_directories[2];
    FileWriter m_writeFile;
    StreamWriter m_writeStream;
    // Recorded in the open write transaction, in order.
    QList<PendingFileChange> m_staged;
    // Carried out after their commit; their records are deleted in the next write transaction.
    QStringList m_settled;
    QStringList m_forgetting;
    // The staged removals that the worker carries out.
    QSet<QString> m_background;
    // What carryOutRecordedChanges found, until forgetCarriedOutChanges: the records it carried out
    // and the temporaries (and claims' folders) in each directory.
    QStringList m_carriedOut;
    QStringList m_leftoverTemporaries[2];
    bool m_carryOutRan = false;
    std::unique_ptr<BackgroundFileRemover> m_remover;
    std::shared_ptr<TemporaryClaim> m_claims[2];
};
