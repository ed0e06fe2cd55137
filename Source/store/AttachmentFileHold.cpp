// SPDX-License-Identifier: MIT
#include "store/AttachmentFileHold.h"

#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/SideFileJournal.h"
#include "store/SideFileReader.h"
#include "store/TemporaryClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <memory>

namespace {

// The state of one path, shared by every hold naming it; the entry lives from the first hold until
// the last lets go.
struct HeldFile
{
    // The number of live holds on the path; the destructor erases the entry when it drops to 0.
    int holds = 0;
    QString kept; // the temporary name it was renamed to when the library removed it
    std::shared_ptr<TemporaryClaim> claim; // while it is kept
};

// One table for the whole process, behind one mutex, since holds, reads and the removal hook may
// run on different threads.
struct HeldFiles
{
    QMutex mutex;
    QHash<QString, HeldFile> files;
};

HeldFiles &heldFiles()
{
    static HeldFiles shared;
    return shared;
}

}

AttachmentFileHold::AttachmentFileHold(const QString &attachmentDirectoryPath, const QStringList &attachmentIdentifiers)
    : m_directoryPath(attachmentDirectoryPath)
{
    // Installed once per process by the first hold made, even one that names no file; the static's
    // initialization runs only once.
    static const bool hooked = [] {
        SideFileJournal::setRemovalHook(&AttachmentFileHold::keepInsteadOfRemoving);
        return true;
    }();
    Q_UNUSED(hooked);
    // No directory: no path is held, so the destructor finds nothing to release.
    if (m_directoryPath.isEmpty())
        return;
    for (const QString &identifier : attachmentIdentifiers) {
        // Identifiers that fail the attachment-prefix test get no path and are not held.
        if (IdentifierPrefixes::isIdentifier(identifier, IdentifierPrefixes::attachment()))
            m_paths << dataPath(identifier) << thumbnailPath(identifier);
    }
    // The directory claim is taken only when there is something to keep.
    if (!m_paths.isEmpty())
        m_claim = TemporaryClaim::on(m_directoryPath);
    HeldFiles &held = heldFiles();
    const QMutexLocker lock(&held.mutex);
    for (const QString &path : std::as_const(m_paths))
        ++held.files[path].holds;
}

AttachmentFileHold::~AttachmentFileHold()
{
    // Filled under the lock and removed after it is released, so file system work never stalls
    // another thread's lookup.
    QStringList gone;
    // Let go of only once the files they name are gone.
    QList<std::shared_ptr<TemporaryClaim>> claims;
    {
        HeldFiles &held = heldFiles();
        const QMutexLocker lock(&held.mutex);
        for (const QString &path : std::as_const(m_paths)) {
            const auto file = held.files.find(path);
            // A path still held by another hold stays, under its kept name, for that hold.
            if (file == held.files.end() || --file->holds > 0)
                continue;
            if (!file->kept.isEmpty()) {
                gone << file->kept;
                // Moved out so each claim outlives the removal below; the list drops them when the
                // destructor returns.
                claims << std::move(file->claim);
            }
            // Erased whether kept or not; a file never kept was not touched and stays where it is.
            held.files.erase(file);
        }
    }
    for (const QString &path : std::as_const(gone))
        QFile::remove(path);
}

// Runs inside the library's removal, under the same lock as currentPath, so a reader sees either
// the old name or the kept one, never a gap between them.
bool AttachmentFileHold::keepInsteadOfRemoving(const QString &path)
{
    HeldFiles &held = heldFiles();
    const QMutexLocker lock(&held.mutex);
    const auto file = held.files.find(path);
    // An unheld path, or one already kept, goes back to the caller to remove.
    if (file == held.files.end() || !file->kept.isEmpty())
        return false;
    // A temporary's name: an open after this process has ended removes it when nothing here is left to.
    const QFileInfo info(path);
    std::shared_ptr<TemporaryClaim> claim = TemporaryClaim::on(info.path());
    // The kept name is in the same directory, so the rename stays on one file system.
    const QString kept = QDir(info.path()).filePath(claim->temporaryName(info.fileName()));
    // On failure nothing is recorded and the new claim is dropped; false makes the caller remove
    // the file itself.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0)
        return false;
    // Recorded only after the rename succeeded, so currentPath never points at a name that does
    // not exist.
    file->kept = kept;
    file->claim = std::move(claim);
    return true;
}

QString AttachmentFileHold::currentPath(const QString &path) const
{
    HeldFiles &held = heldFiles();
    const QMutexLocker lock(&held.mutex);
    const auto file = held.files.constFind(path);
    if (file == held.files.constEnd())
        return {};
    // The own path until the library removes the file, the kept name afterwards.
    return file->kept.isEmpty() ? path : file->kept;
}

std::pair<QString, QString> AttachmentFileHold::currentPaths(const QString &attachmentIdentifier) const
{
    return { currentPath(dataPath(attachmentIdentifier)), currentPath(thumbnailPath(attachmentIdentifier)) };
}

QString AttachmentFileHold::dataPath(const QString &attachmentIdentifier) const
{
    return QDir(m_directoryPath).filePath(attachmentIdentifier);
}

QString AttachmentFileHold::thumbnailPath(const QString &attachmentIdentifier) const
{
    return QDir(m_directoryPath).filePath(SideFileReader::thumbnailName(attachmentIdentifier));
}

std::optional<QByteArray> AttachmentFileHold::read(const QString &path, qint64 limit) const
{
    // A second try finds the kept name of a file renamed between the look-up and the open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString current = currentPath(path);
        if (current.isEmpty())
            return std::nullopt;
        QFile file(current);
        // An open that fails goes round again: if the hook renamed the file between lookup and
        // open, the second pass finds the kept name; otherwise both passes fail and none is given.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The shape alone: the size and the first bytes.
        if (limit >= 0) {
            // A file too short to hold a header and a tag is rejected before any byte is read.
            if (file.size() < EncryptedContainer::headerLength + EncryptedContainer::hmacLength)
                return std::nullopt;
            // May give fewer than limit bytes; hasSealedData checks that both bytes came.
            return file.read(limit);
        }
        QByteArray bytes = file.readAll();
        // A read error partway through gives none rather than a partial container.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

bool AttachmentFileHold::hasSealedData(const QString &attachmentIdentifier) const
{
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return false;
    const std::optional<QByteArray> head = read(dataPath(attachmentIdentifier), 2);
    // The first byte must be the format version and the second the password options; this looks at
    // shape only, not at the password or the HMAC.
    return head && head->size() == 2 && head->at(0) == EncryptedContainer::formatVersion
        && head->at(1) == EncryptedContainer::passwordOptions;
}

std::optional<QByteArray> AttachmentFileHold::sealedData(const QString &attachmentIdentifier) const
{
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return std::nullopt;
    return readSealed(dataPath(attachmentIdentifier));
}

std::optional<QByteArray> AttachmentFileHold::sealedThumbnail(const QString &attachmentIdentifier) const
{
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return std::nullopt;
    return readSealed(thumbnailPath(attachmentIdentifier));
}

std::optional<QByteArray> AttachmentFileHold::readSealed(const QString &path) const
{
    // A limit of -1 reads the whole file.
    std::optional<QByteArray> sealed = read(path, -1);
    // Well-formedness says nothing of whether a password opens it or the HMAC matches.
    if (!sealed || !EncryptedContainer::isWellFormed(*sealed))
        return std::nullopt;
    return sealed;
}
