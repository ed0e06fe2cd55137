// SPDX-License-Identifier: MIT
#include "store/SealedAttachmentFiles.h"

#include "platform/DeviceCopy.h"
#include "store/AttachmentFileHold.h"
#include "store/ContainerWriter.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/PreparedSideFiles.h"
#include "store/SideFileReader.h"
#include "store/TemporaryClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

SealedAttachmentFiles::SealedAttachmentFiles(
    QString directoryPath, std::shared_ptr<TemporaryClaim> claim, SideFileJournal::StreamWriter write)
    : m_directoryPath(std::move(directoryPath))
    , m_claim(std::move(claim))
    , m_write(std::move(write))
{ }

// The temporaries are removed only by the names recorded in this object. A name is recorded only
// once its file was written or linked. So when make or linkedFrom drops the object on an early
// return, what it already made goes with it.
SealedAttachmentFiles::~SealedAttachmentFiles()
{
    const QDir directory(m_directoryPath);
    for (const QString &name : { m_dataName, m_thumbnailName }) {
        if (!name.isEmpty())
            QFile::remove(directory.filePath(name));
    }
}

SealedAttachmentFiles::Made SealedAttachmentFiles::make(const QString &directoryPath, const QString &password,
    const SideFileJournal::StreamWriter &write, QIODevice &picture, qint64 length, const Thumbnail &thumbnail,
    const std::atomic_bool &stop)
{
    // With no directory, password or writer, make refuses before it names or claims anything.
    if (directoryPath.isEmpty() || password.isEmpty() || !write)
        return { nullptr, Problem::NotWritten, {} };
    const QDir directory(directoryPath);
    std::shared_ptr<TemporaryClaim> claim = TemporaryClaim::on(directoryPath);
    // Named as the temporaries of a new attachment's files: a tidy of the folder tells them by their claim.
    const QString base = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
    // The object is made before any file is written, so that each early return below drops it and
    // its destructor removes the names recorded so far.
    std::shared_ptr<SealedAttachmentFiles> files(new SealedAttachmentFiles(directoryPath, claim, write));

    using ContainerWriter::WriteOutcome;
    // This stays empty when write never calls the callback, for example when no temporary could be
    // opened. The failure then falls through to NotWritten with the writer's reason.
    std::optional<WriteOutcome> sealing;
    const QString dataName = claim->temporaryName(base);
    const SideFileJournal::FileWrite dataWritten = write(directory.filePath(dataName), [&](QIODevice &out) {
        sealing = ContainerWriter::sealFrom(picture, length, password, out, [&stop] { return bool(stop); });
        return sealing == WriteOutcome::Written;
    });
    if (!dataWritten) {
        QFile::remove(directory.filePath(dataName));
        // A source read to its end only in part: stopped, or the picture's file failed.
        if (sealing == WriteOutcome::Stopped)
            return stop ? Made { nullptr, Problem::Stopped, {} } : Made { nullptr, Problem::Unreadable, picture.errorString() };
        return { nullptr, Problem::NotWritten, dataWritten.error };
    }
    // The data name is recorded only now, so a thumbnail failure below still removes the sealed
    // picture through the destructor.
    files->m_dataName = dataName;

    const std::optional<QByteArray> thumbnailBytes = thumbnail ? thumbnail() : std::nullopt;
    // An empty Thumbnail function counts as no thumbnail. Returning here drops files, which
    // removes the data temporary.
    if (!thumbnailBytes)
        return { nullptr, Problem::NoThumbnail, {} };
    const QString thumbnailName = claim->temporaryName(SideFileReader::thumbnailName(base));
    const SideFileJournal::FileWrite thumbnailWritten = write(directory.filePath(thumbnailName),
        [&](QIODevice &out) { return ContainerWriter::sealTo(*thumbnailBytes, password, out) == WriteOutcome::Written; });
    if (!thumbnailWritten) {
        QFile::remove(directory.filePath(thumbnailName));
        return { nullptr, Problem::NotWritten, thumbnailWritten.error };
    }
    files->m_thumbnailName = thumbnailName;
    // The size is taken from the two containers as they lie on disk, not from length, so the
    // sealing overhead is included.
    files->m_size
        = QFileInfo(directory.filePath(dataName)).size() + QFileInfo(directory.filePath(thumbnailName)).size();

    // Whether the save's second names can be links: tried once here, on the worker.
    const QString probe = directory.filePath(claim->temporaryName(base));
    // The data temporary is linked to a third name once. If the link succeeds, hard links work in
    // this directory and the probe is removed at once. If it fails, m_linksWork stays false and
    // secondName falls back to copying.
    files->m_linksWork
        = ::link(QFile::encodeName(directory.filePath(dataName)).constData(), QFile::encodeName(probe).constData())
        == 0;
    if (files->m_linksWork)
        QFile::remove(probe);
    return { std::move(files), Problem::None, {} };
}

std::shared_ptr<SealedAttachmentFiles> SealedAttachmentFiles::linkedFrom(
    const AttachmentFileHold &hold, const QString &attachmentIdentifier)
{
    // The identifier is checked before any path is built from it.
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return nullptr;
    // A second try finds the name a file was kept under when the library removed it meanwhile.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // When the hold has no paths there is nothing to retry, so the result is null at once
        // rather than a second attempt.
        const auto [dataPath, thumbnailPath] = hold.currentPaths(attachmentIdentifier);
        if (dataPath.isEmpty() || thumbnailPath.isEmpty())
            return nullptr;
        // The links are made in the directory of the stored data file, since hard links cannot
        // cross file systems.
        const QString directoryPath = QFileInfo(dataPath).path();
        std::shared_ptr<TemporaryClaim> claim = TemporaryClaim::on(directoryPath);
        // The writer is empty, so secondName on these files can only link, never copy.
        std::shared_ptr<SealedAttachmentFiles> files(new SealedAttachmentFiles(directoryPath, claim, {}));
        const QString base = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        const QString dataName = claim->temporaryName(base);
        const QString thumbnailName = claim->temporaryName(SideFileReader::thumbnailName(base));
        const QDir directory(directoryPath);
        // On a failed link the loop asks the hold for its paths again. The object made in this
        // attempt is dropped, and its destructor removes a data link that was already made.
        if (::link(QFile::encodeName(dataPath).constData(), QFile::encodeName(directory.filePath(dataName)).constData())
            != 0)
            continue;
        files->m_dataName = dataName;
        if (::link(QFile::encodeName(thumbnailPath).constData(),
                QFile::encodeName(directory.filePath(thumbnailName)).constData())
            != 0)
            continue;
        files->m_thumbnailName = thumbnailName;
        // The links share their bytes with the stored files, so the size of the sources is the
        // size of these files.
        files->m_size = QFileInfo(dataPath).size() + QFileInfo(thumbnailPath).size();
        files->m_linksWork = true;
        return files;
    }
    return nullptr;
}

bool SealedAttachmentFiles::secondName(const QString &name, const QString &path) const
{
    const QString source = QDir(m_directoryPath).filePath(name);
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    // EEXIST means the path is already taken, and it is not overwritten. Without a writer no copy
    // can be made.
    if (errno == EEXIST || !m_write)
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The source was just opened, so copying the rest copies the whole file.
    const bool copied = m_write(path, [&in](QIODevice &out) {
        return DeviceCopy::copyRest(in, out) == DeviceCopy::Outcome::Copied;
    }).written;
    // A partial copy is removed so that a failure leaves nothing at path.
    if (!copied)
        QFile::remove(path);
    return copied;
}

SealedAttachmentFiles::SecondNames SealedAttachmentFiles::writeAhead(
    PreparedSideFiles &files, const QString &directoryPath, const QString &attachmentIdentifier) const
{
    // The second names must sit in the same directory as the files this object made, so a
    // different directory is refused before anything is touched.
    if (QDir(directoryPath) != QDir(m_directoryPath)
        || !IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return SecondNames::Refused;
    const QString thumbnailFile = SideFileReader::thumbnailName(attachmentIdentifier);
    const QString dataTemporary = files.newTemporaryName(m_directoryPath, attachmentIdentifier);
    const QString dataPath = QDir(m_directoryPath).filePath(dataTemporary);
    if (!secondName(m_dataName, dataPath))
        return SecondNames::NotWritten;
    const QString thumbnailTemporary = files.newTemporaryName(m_directoryPath, thumbnailFile);
    if (!secondName(m_thumbnailName, QDir(m_directoryPath).filePath(thumbnailTemporary))) {
        // When the thumbnail's second name fails, the data's second name is removed, so a
        // NotWritten result leaves nothing behind.
        QFile::remove(dataPath);
        return SecondNames::NotWritten;
    }
    // Both files are recorded only after both second names exist.
    files.addCopiedFile(SideFileJournal::Directory::Attachment, m_directoryPath, attachmentIdentifier, dataTemporary);
    files.addCopiedFile(SideFileJournal::Directory::Attachment, m_directoryPath, thumbnailFile, thumbnailTemporary);
    return SecondNames::Written;
}

std::optional<QByteArray> SealedAttachmentFiles::readWhole(const QString &name) const
{
    QFile file(QDir(m_directoryPath).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // Checking the error tells a failed read apart from a file that is really empty.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> SealedAttachmentFiles::sealedData() const
{
    return readWhole(m_dataName);
}

std::optional<QByteArray> SealedAttachmentFiles::sealedThumbnail() const
{
    return readWhole(m_thumbnailName);
}
