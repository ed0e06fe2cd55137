// SPDX-License-Identifier: MIT
#include "store/SideFileJournal.h"

#include "platform/BackgroundFileRemover.h"
#include "platform/ObjectDatabase.h"
#include "platform/WriteTransaction.h"
#include "store/IdentifierPrefixes.h"
#include "store/TemporaryClaim.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// NewOnly refuses an existing name, so a temporary is never written over. fsync brings the bytes
// to disk before success is reported, and close errors count as failure.
bool writeSynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// The streamed twin of writeSynced: fill writes into the open file. A failure carries a reason,
// which is Qt's error text or, for fsync, errno's.
SideFileJournal::FileWrite writeSyncedStream(const QString &path, const SideFileJournal::FileFiller &fill)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !fill(file) || !file.flush())
        return { false, file.errorString() };
    if (::fsync(file.handle()) != 0)
        return { false, qt_error_string(errno) };
    file.close();
    if (file.error() != QFileDevice::NoError)
        return { false, file.errorString() };
    return { true, {} };
}

// One hook for the whole process, shared by every journal and read through an atomic; nullptr
// means none.
std::atomic<SideFileJournal::RemovalHook> &removalHook()
{
    static std::atomic<SideFileJournal::RemovalHook> hook { nullptr };
    return hook;
}

bool takenByRemovalHook(const QString &path)
{
    const SideFileJournal::RemovalHook hook = removalHook().load();
    // A path the hook takes is left to it: nothing is unlinked.
    return hook && hook(path);
}

// What the hook does not take, remover (or unlink(2) without one) removes.
SideFileJournal::FileRemover afterRemovalHook(SideFileJournal::FileRemover remover)
{
    return [remover = std::move(remover)](const QString &path) {
        if (takenByRemovalHook(path))
            return true;
        return remover ? remover(path) : ::unlink(QFile::encodeName(path).constData()) == 0;
    };
}

}

// By default files are written with fsync, and background removals go through unlink(2) after the
// hook.
SideFileJournal::SideFileJournal(const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
    : m_directories { contentDirectoryPath, attachmentDirectoryPath }
    , m_writeFile(writeSynced)
    , m_writeStream(writeSyncedStream)
    , m_remover(std::make_unique<BackgroundFileRemover>())
{
    m_remover->setRemover(afterRemovalHook(nullptr));
    // Identifiers the worker reports as removed join m_settled. forgetSettled deletes their
    // records inside the next staged change's transaction.
    QObject::connect(m_remover.get(), &BackgroundFileRemover::removalsDone,
        [this](const QStringList &identifiers) { m_settled += identifiers; });
}

void SideFileJournal::setFileWriter(FileWriter writer)
{
    // A null writer restores both synced writers.
    if (!writer) {
        m_writeFile = writeSynced;
        m_writeStream = writeSyncedStream;
        return;
    }
    m_writeFile = std::move(writer);
    // A custom file writer also serves streams: the filler writes into memory and the whole buffer
    // is handed over. A streamed file then costs its size in memory, and a failure has no reason
    // text. Call setStreamWriter after this one, since this replaces the stream writer.
    m_writeStream = [write = m_writeFile](const QString &path, const FileFiller &fill) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        return FileWrite { fill(buffer) && write(path, buffer.data()), {} };
    };
}

void SideFileJournal::setStreamWriter(StreamWriter writer)
{
    // A null writer restores only the synced stream writer and leaves the file writer as it is.
    m_writeStream = writer ? std::move(writer) : StreamWriter(writeSyncedStream);
}

SideFileJournal::~SideFileJournal()
{
    // Detaching from the database keeps its write and commit handlers from reaching this journal
    // after it is gone.
    setDatabase(nullptr);
}

void SideFileJournal::setDatabase(ObjectDatabase *database)
{
    // Removals not yet made keep their records: the next open carries them out.
    m_remover->stop();
    m_background.clear();
    if (m_database) {
        // The old database stops calling back into this journal before a new one is set.
        m_database->setWriteEndedHandler({});
        m_database->setCommitCheck({});
    }
    // Staged temporaries are deleted and every list is cleared, so nothing of the old database
    // carries over.
    for (const PendingFileChange &change : std::as_const(m_staged))
        deleteTemporary(change);
    m_staged.clear();
    m_settled.clear();
    m_forgetting.clear();
    // Claims are dropped too; claim() makes fresh ones on next use.
    for (std::shared_ptr<TemporaryClaim> &claim : m_claims)
        claim.reset();
    m_database = database;
    if (m_database) {
        m_database->setWriteEndedHandler([this](bool committed) { writeEnded(committed); });
        // The commit check answers with a message when a temporary named by a staged change is
        // gone.
        m_database->setCommitCheck([this] { return missingTemporary(); });
    }
}

std::optional<QString> SideFileJournal::missingTemporary() const
{
    for (const PendingFileChange &change : m_staged) {
        const QString &directory = directoryPath(Directory(change.directory));
        // Removals have no temporary and are skipped, as is any change whose directory has no
        // path.
        if (change.temporaryName.isEmpty() || directory.isEmpty())
            continue;
        const QString path = directory + QLatin1Char('/') + change.temporaryName;
        if (::access(QFile::encodeName(path).constData(), F_OK) != 0) {
            return QStringLiteral("The file written for %1 is gone (%2): %3")
                .arg(change.fileName, QString::fromLocal8Bit(std::strerror(errno)), path);
        }
    }
    return std::nullopt;
}

const QString &SideFileJournal::directoryPath(Directory directory) const
{
    // Indexes the two configured paths by the enum's value. An empty path means that directory is
    // not set, and callers test for it.
    return m_directories[int(directory)];
}

QString SideFileJournal::temporaryMarker()
{
    return TemporaryClaim::marker();
}

void SideFileJournal::setRemovalHook(RemovalHook hook)
{
    removalHook().store(hook);
}

TemporaryClaim &SideFileJournal::claim(Directory directory)
{
    std::shared_ptr<TemporaryClaim> &claim = m_claims[int(directory)];
    // Made on first use for each directory and kept until setDatabase drops it; temporary names in
    // that directory come from it.
    if (!claim)
        claim = TemporaryClaim::on(directoryPath(directory));
    return *claim;
}

bool SideFileJournal::forgetSettled()
{
    if (m_settled.isEmpty())
        return true;
    // Runs inside the caller's write transaction; a remove answering below zero fails the staging.
    if (m_database->remove(m_database->objects<PendingFileChange>().where(
            Predicate::in(PendingFileChangeKeys::identifier, m_settled)))
        < 0)
        return false;
    // Kept in m_forgetting so that a rollback of this transaction can give them back to m_settled.
    m_forgetting += m_settled;
    m_settled.clear();
    return true;
}

bool SideFileJournal::stageWrite(Directory directory, const QString &fileName, const QByteArray &bytes)
{
    const QString &path = directoryPath(directory);
    // Settled records are deleted first, in the same transaction as the new one.
    if (!m_database || path.isEmpty() || !forgetSettled())
        return false;
    PendingFileChange change;
    change.identifier = IdentifierPrefixes::newUuidString();
    change.directory = qint64(directory);
    change.fileName = fileName;
    change.temporaryName = claim(directory).temporaryName(fileName);
    const QString temporary = QDir(path).filePath(change.temporaryName);
    // The file is written and synced before its record is added, so a record never names a
    // temporary that is not yet on disk. Either failure deletes the temporary again.
    if (!m_writeFile(temporary, bytes)) {
        QFile::remove(temporary);
        return false;
    }
    if (!m_database->add(change)) {
        QFile::remove(temporary);
        return false;
    }
    m_staged.append(change);
    return true;
}

bool SideFileJournal::stageWritten(Directory directory, const QString &fileName, const QString &temporaryName)
{
    // For a temporary the caller wrote ahead under a claim name: only the record is added.
    return stageRecord(directory, fileName, temporaryName, QString());
}

bool SideFileJournal::stageRecord(
    Directory directory, const QString &fileName, const QString &temporaryName, const QString &companionName)
{
    if (!m_database || directoryPath(directory).isEmpty() || !forgetSettled())
        return false;
    // A temporary written ahead is named under the claim that this one shares while it holds it.
    if (!temporaryName.isEmpty())
        claim(directory);
    PendingFileChange change;
    change.identifier = IdentifierPrefixes::newUuidString();
    change.directory = qint64(directory);
    change.fileName = fileName;
    change.temporaryName = temporaryName;
    change.companionName = companionName;
    if (!m_database->add(change))
        return false;
    m_staged.append(change);
    return true;
}

bool SideFileJournal::stageBackgroundRemoval(
    Directory directory, const QString &fileName, const QString &companionName)
{
    if (!stageRemoval(directory, fileName, companionName))
        return false;
    // The record just staged is the last in m_staged. Marking it leaves its removal to the worker
    // after commit instead of to writeEnded.
    m_background.insert(m_staged.constLast().identifier);
    return true;
}

void SideFileJournal::setBackgroundRemover(FileRemover remover)
{
    // The hook still sees each path first; the given remover handles the rest.
    m_remover->setRemover(afterRemovalHook(std::move(remover)));
}

void SideFileJournal::waitForBackgroundRemovals()
{
    m_remover->waitForIdle();
}

bool SideFileJournal::stageRemoval(Directory directory, const QString &fileName, const QString &companionName)
{
    return stageRecord(directory, fileName, QString(), companionName);
}

std::optional<QString> SideFileJournal::linkStagedWrite(Directory directory, const QString &fileName) const
{
    // Searched from the newest, so the latest staged write of fileName is linked. The hard link
    // gets a fresh claim name and its path is returned. Nothing is returned when no such write is
    // staged, the claim was never made, or link(2) fails.
    for (auto it = m_staged.crbegin(); it != m_staged.crend(); ++it) {
        const std::shared_ptr<TemporaryClaim> &claim = m_claims[int(directory)];
        if (it->directory != qint64(directory) || it->fileName != fileName || it->temporaryName.isEmpty() || !claim)
            continue;
        const QDir folder(directoryPath(directory));
        const QString link = folder.filePath(claim->temporaryName(fileName));
        if (::link(QFile::encodeName(folder.filePath(it->temporaryName)).constData(), QFile::encodeName(link).constData())
            != 0)
            return std::nullopt;
        return link;
    }
    return std::nullopt;
}

void SideFileJournal::discardSince(qsizetype mark)
{
    // Undoes, newest first, every change staged after mark (a count of m_staged taken earlier):
    // its background mark, its record and its temporary.
    while (m_staged.size() > mark) {
        const PendingFileChange change = m_staged.takeLast();
        m_background.remove(change.identifier);
        m_database->remove(change);
        deleteTemporary(change);
    }
}

// Called by the database at the end of each write transaction. Both lists are taken first, so the
// next transaction starts empty whatever happens here.
void SideFileJournal::writeEnded(bool committed)
{
    const QList<PendingFileChange> staged = std::exchange(m_staged, {});
    const QSet<QString> background = std::exchange(m_background, {});
    if (!committed) {
        for (const PendingFileChange &change : staged)
            deleteTemporary(change);
        // The deletion of settled records was rolled back with the rest.
        m_settled += std::exchange(m_forgetting, {});
        return;
    }
    m_forgetting.clear();
    // Background identifiers are a subset of the staged ones, so fewer of them means some change
    // is carried out now.
    if (background.size() < staged.size()) {
        QStringList touched;
        for (const PendingFileChange &change : staged) {
            // A change that could not be carried out keeps its record and is tried again at the next open.
            if (!background.contains(change.identifier) && apply(change, touched, false))
                m_settled << change.identifier;
        }
        // Directories are synced once each, after all renames.
        syncDirectories(touched);
    }
    if (background.isEmpty())
        return;
    // The worker turns the background removals into paths: tens of thousands of them would hold
    // the commit.
    m_remover->enqueue([staged, background, directories = QStringList { m_directories[0], m_directories[1] }] {
        QList<BackgroundFileRemover::Removal> removals;
        removals.reserve(background.size());
        for (const PendingFileChange &change : staged) {
            const QString path = directories.value(int(change.directory));
            if (background.contains(change.identifier) && !path.isEmpty())
                removals.append({ change.identifier, path, change.fileName, change.companionName });
        }
        return removals;
    });
}

bool SideFileJournal::apply(const PendingFileChange &change, QStringList &touchedDirectories, bool again) const
{
    // Returns true when the record may be forgotten: a write renamed into place, or any removal.
    const QString &path = directoryPath(SideFileJournal::Directory(change.directory));
    if (path.isEmpty())
        return false;
    const QDir directory(path);
    if (!touchedDirectories.contains(path))
        touchedDirectories << path;
    if (!change.temporaryName.isEmpty()) {
        const QByteArray temporary = QFile::encodeName(directory.filePath(change.temporaryName));
        // Gone when carried out again: put in place before (a record kept after a crash). Gone at the
        // commit (the commit's check just missed it): the file is not in place, and the record stays.
        if (::access(temporary.constData(), F_OK) != 0) {
            if (!again)
                qWarning().noquote() << "SideFileJournal: the file written for" << change.fileName << "is gone";
            return again;
        }
        // rename(2) replaces an existing file of that name in one step, so readers see the old
        // file or the new one, never none.
        return std::rename(temporary.constData(), QFile::encodeName(directory.filePath(change.fileName)).constData())
            == 0;
    }
    // At the first try a missing file is a failed removal, which also keeps the companion. Carried out
    // again after the program stopped, a missing file was removed by the try that was cut short
    // before it reached the companion: the companion goes now.
    const QString file = directory.filePath(change.fileName);
    // Example: after a crash that unlinked the file but not its companion, the replay's unlink
    // fails with ENOENT. removed is then true, and the companion is removed now.
    const bool removed = takenByRemovalHook(file) || ::unlink(QFile::encodeName(file).constData()) == 0
        || (again && errno == ENOENT);
    if (removed && !change.companionName.isEmpty()) {
        const QString companion = directory.filePath(change.companionName);
        if (!takenByRemovalHook(companion))
            QFile::remove(companion);
    }
    return true;
}

void SideFileJournal::deleteTemporary(const PendingFileChange &change) const
{
    const QString &path = directoryPath(SideFileJournal::Directory(change.directory));
    // Only writes have a temporary; a removal leaves nothing to delete.
    if (!change.temporaryName.isEmpty() && !path.isEmpty())
        QFile::remove(QDir(path).filePath(change.temporaryName));
}

void SideFileJournal::syncDirectories(const QStringList &directories)
{
    // The renames themselves reach the disk with their directory.
    for (const QString &path : directories) {
        // Errors are ignored: a directory that cannot be opened is not synced.
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    }
}

namespace {

// The names of the files in a directory that contain the text, and of the folders whose names start
// with it (the claims' folders); every other file's name goes to visitOther. Read with readdir: QDir's
// wildcard filter matches a pattern and makes a file info for every name, which tells in a directory of
// tens of thousands of entries.
QStringList fileNamesContaining(
    const QString &path, const QString &text, const std::function<void(const QByteArray &name)> &visitOther)
{
    QStringList names;
    DIR *directory = opendir(QFile::encodeName(path).constData());
    if (!directory)
        return names;
    const QByteArray needle = QFile::encodeName(text);
    while (const dirent *entry = readdir(directory)) {
        // Folders match by prefix and files anywhere in the name. DT_UNKNOWN counts as a file,
        // since some file systems give no type.
        if (entry->d_type == DT_DIR) {
            if (std::strncmp(entry->d_name, needle.constData(), size_t(needle.size())) == 0)
                names << QFile::decodeName(entry->d_name);
            continue;
        }
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        if (std::strstr(entry->d_name, needle.constData()))
            names << QFile::decodeName(entry->d_name);
        else if (visitOther)
            visitOther(QByteArray(entry->d_name));
    }
    closedir(directory);
    return names;
}

}

bool SideFileJournal::rollForward(const NameVisitor &visitName)
{
    // Both steps run in this order. The leftovers listed by the first are removed by the second,
    // only after the records are gone.
    return carryOutRecordedChanges(visitName) && forgetCarriedOutChanges();
}

bool SideFileJournal::carryOutRecordedChanges(const NameVisitor &visitName)
{
    m_carriedOut.clear();
    m_carryOutRan = false;
    // m_carryOutRan stays false without a database, so forgetCarriedOutChanges then refuses.
    if (!m_database)
        return false;
    const QList<PendingFileChange> recorded = m_database->objects<PendingFileChange>().toList();
    m_carryOutRan = true;

    QStringList touched;
    for (const PendingFileChange &change : std::as_const(recorded)) {
        // again is true, because each change may already have been carried out before a stop.
        if (apply(change, touched, true))
            m_carriedOut << change.identifier;
    }
    syncDirectories(touched);
    // The temporaries there are now are what a stop left behind; those made later (a save's files
    // written ahead of its transaction) are not.
    for (const Directory kind : { Directory::Content, Directory::Attachment }) {
        const QString &path = directoryPath(kind);
        QStringList &leftovers = m_leftoverTemporaries[int(kind)];
        leftovers.clear();
        if (path.isEmpty())
            continue;
        const auto visitOther = [&](const QByteArray &name) {
            if (visitName)
                visitName(kind, name);
        };
        leftovers = fileNamesContaining(path, temporaryMarker(), visitOther);
    }
    return true;
}

bool SideFileJournal::forgetCarriedOutChanges()
{
    // It opens its own transaction, so it refuses to run inside another one, or before
    // carryOutRecordedChanges has read the records.
    if (!m_database || !m_carryOutRan || m_database->isInWriteTransaction())
        return false;
    if (!m_carriedOut.isEmpty()) {
        WriteTransaction transaction(*m_database);
        if (!transaction.isActive()
            || m_database->remove(m_database->objects<PendingFileChange>().where(
                   Predicate::in(PendingFileChangeKeys::identifier, m_carriedOut)))
                < 0
            || !transaction.commit())
            return false;
        // Cleared only after the commit, so a failed deletion is tried again by the next call.
        m_carriedOut.clear();
    }

    // Only now, and only those that no record names: a temporary of a committed change may be the
    // only copy of an entry's new text. Those of a process still running are its own.
    QSet<QString> named;
    // A failed read of the records stops before any temporary is removed.
    if (!m_database->objects<PendingFileChange>().forEach([&named](const PendingFileChange &change) {
            if (!change.temporaryName.isEmpty())
                named.insert(change.temporaryName);
            return true;
        }))
        return false;
    for (int directory = 0; directory < 2; ++directory) {
        // The list is taken, so a second call removes nothing more until the next carry-out. Names
        // that any record still holds are spared.
        TemporaryClaim::removeLeftBehind(
            m_directories[directory], std::exchange(m_leftoverTemporaries[directory], {}), named);
    }
    return true;
}
