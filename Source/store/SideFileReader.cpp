// SPDX-License-Identifier: MIT
#include "store/SideFileReader.h"

#include "platform/ProcessMemory.h"
#include "store/ContainerReader.h"
#include "store/ContainerWriter.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/RealmContent.h"
#include "store/SeekableContainerReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <utility>

namespace {

// What a read of the side file in file, which used its plaintext or not, came to by what its check found.
SideFileReader::Streamed streamed(EncryptedContainer::Authenticity found, bool used, const QFile &file)
{
    using Problem = SideFileReader::Problem;
    // The check's finding decides the outcome: only an authentic file passes on whether use took
    // what it needed; a damaged or unreadable one forces used to false whatever use answered.
    switch (found) {
    case EncryptedContainer::Authenticity::Authentic:
        return { Problem::None, {}, used, false };
    case EncryptedContainer::Authenticity::NotAuthentic:
        return { Problem::Damaged, {}, false, false };
    case EncryptedContainer::Authenticity::Unreadable:
        return { Problem::Unreadable, file.errorString(), false, false };
    case EncryptedContainer::Authenticity::Stopped:
        break;
    }
    // Reached only for Stopped, which leaves the switch with break: no problem is reported,
    // nothing counts as used, and stopped is set.
    return { Problem::None, {}, false, true };
}

}

// The two directory paths and the password are copied into value members, so the reader does not
// refer to the journal after construction. detachedContentRead relies on this when it copies the
// reader into its closure.
SideFileReader::SideFileReader(const SideFileJournal &sideFiles, const QString &blobPassword)
    : m_contentDirectoryPath(sideFiles.directoryPath(SideFileJournal::Directory::Content))
    , m_attachmentDirectoryPath(sideFiles.directoryPath(SideFileJournal::Directory::Attachment))
    , m_blobPassword(blobPassword)
{ }

QString SideFileReader::thumbnailName(const QString &attachmentIdentifier)
{
    // The thumbnail shares the attachment directory with its attachment, under the identifier plus
    // a suffix; an identifier "X" gives "X.thumb".
    return attachmentIdentifier + QStringLiteral(".thumb");
}

QByteArray SideFileReader::versionOf(QByteArrayView sealed)
{
    // A container holds at least a header and its closing HMAC. Shorter bytes cannot carry one, so
    // they get an empty version rather than a slice of the header.
    constexpr qsizetype shortest = EncryptedContainer::headerLength + EncryptedContainer::hmacLength;
    if (sealed.size() < shortest)
        return {};
    return sealed.last(EncryptedContainer::hmacLength).toByteArray();
}

std::optional<SideFileReader::Read> SideFileReader::openFile(
    SideFileJournal::Directory directory, const QString &fileName, QFile &file) const
{
    const QString path = filePath(directory, fileName);
    // An unknown directory gives an empty path, and it is reported as NoPassword just as a missing
    // password is. The file is not touched in either case.
    if (m_blobPassword.isEmpty() || path.isEmpty())
        return Read { std::nullopt, Problem::NoPassword, {} };
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // QFileInfo::exists follows links, so a link whose target is gone does not exist.
        // isSymLink keeps such a link from being called Missing; it is reported as Unreadable with
        // the system's words.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Read { std::nullopt, Problem::Missing, {} };
        return Read { std::nullopt, Problem::Unreadable, file.errorString() };
    }
    // No problem to report: file is now open for reading, and the caller goes on with it.
    return std::nullopt;
}

SideFileReader::Read SideFileReader::readFile(SideFileJournal::Directory directory, const QString &fileName) const
{
    QFile file;
    if (std::optional<Read> problem = openFile(directory, fileName, file))
        return std::move(*problem);
    // The read is capped at the largest int. A failed read, or an error the file still holds
    // afterwards, counts as Unreadable.
    std::optional<QByteArray> sealed = ProcessMemory::readAll(file, std::numeric_limits<int>::max());
    if (!sealed || file.error() != QFileDevice::NoError)
        return { std::nullopt, Problem::Unreadable, file.errorString() };
    return { std::move(sealed), Problem::None, {} };
}

std::optional<QByteArray> SideFileReader::read(SideFileJournal::Directory directory, const QString &fileName) const
{
    // The problem and the reason are dropped; callers that need to know why use open or readFile.
    return readFile(directory, fileName).bytes;
}

SideFileReader::Read SideFileReader::open(SideFileJournal::Directory directory, const QString &fileName) const
{
    Read read = readFile(directory, fileName);
    if (!read.bytes)
        return read;
    // Any failure to open the container is reported as Damaged, whatever the cause: a wrong
    // password, truncated bytes or a failed check.
    std::optional<QByteArray> plaintext = EncryptedContainer::open(*read.bytes, m_blobPassword).plaintext;
    if (!plaintext)
        return { std::nullopt, Problem::Damaged, {} };
    // The version is taken from the sealed bytes as read, not from the plaintext, so it names this
    // very write of the file.
    return { std::move(plaintext), Problem::None, {}, versionOf(*read.bytes) };
}

SideFileReader::SealedCopy SideFileReader::reseal(SideFileJournal::Directory directory, const QString &fileName,
    const NewFileWrite &write, const std::function<bool()> &stop) const
{
    using Outcome = SealedCopy::Outcome;
    QFile file;
    if (const std::optional<Read> problem = openFile(directory, fileName, file))
        return { Outcome::SourceProblem, problem->problem, problem->reason };
    // resealed stays empty unless write actually calls the filler. This tells a new file that was
    // never made apart from a fill that ran and failed.
    std::optional<ContainerWriter::ResealOutcome> resealed;
    const SideFileJournal::FileWrite written = write([&](QIODevice &out) {
        resealed = ContainerWriter::reseal(file, m_blobPassword, out, stop);
        // The filler answers true only when the source proved authentic and the copy was written
        // whole. Any other answer makes write report the new file as not written.
        return resealed->source == EncryptedContainer::Authenticity::Authentic
            && resealed->copy == ContainerWriter::WriteOutcome::Written;
    });
    // The new file was not even made: the side file is not to blame.
    if (!resealed)
        return { Outcome::NotWritten, Problem::None, written.error };
    // The source's state is judged before the write's, so a damaged or unreadable side file is
    // blamed even though the new file failed too.
    switch (resealed->source) {
    case EncryptedContainer::Authenticity::Authentic:
        break;
    case EncryptedContainer::Authenticity::NotAuthentic:
        return { Outcome::SourceProblem, Problem::Damaged, {} };
    case EncryptedContainer::Authenticity::Unreadable:
        return { Outcome::SourceProblem, Problem::Unreadable, file.errorString() };
    case EncryptedContainer::Authenticity::Stopped:
        // The write failed, or the stop came, before the side file was read to its end.
        if (resealed->copy == ContainerWriter::WriteOutcome::Stopped)
            return { Outcome::Stopped, Problem::None, {} };
        // The source was cut short because the copy failed, not because stop was asked. It falls
        // through to the write's result, which carries the writer's error.
        break;
    }
    if (!written)
        return { Outcome::NotWritten, Problem::None, written.error };
    // Only here are both the source's check and the new file whole.
    return { Outcome::Copied, Problem::None, {} };
}

SideFileReader::Streamed SideFileReader::openInPieces(SideFileJournal::Directory directory, const QString &fileName,
    const std::function<bool(ContainerReader &plaintext)> &use, const std::function<bool()> &shouldStop) const
{
    QFile file;
    // A file that does not open reports its problem with nothing used and nothing stopped.
    if (const std::optional<Read> problem = openFile(directory, fileName, file))
        return { problem->problem, problem->reason, false, false };
    ContainerReader reader(file, m_blobPassword, shouldStop);
    // use runs only when the reader opened. The && keeps it from being handed a reader that failed
    // to open.
    const bool used = reader.open(QIODevice::ReadOnly) && use(reader);
    // A use that gave up for reasons of its own leaves the rest unread.
    if (reader.isOpen() && !used && !reader.hasEnded())
        return { Problem::None, {}, false, false };
    // finish reads what use left through the check alone, so used counts only when the whole file
    // proved authentic.
    return streamed(reader.finish(), used, file);
}

SideFileReader::Streamed SideFileReader::openSeekable(SideFileJournal::Directory directory, const QString &fileName,
    const std::function<bool(QIODevice &plaintext)> &use, const std::function<bool()> &shouldStop) const
{
    QFile file;
    if (const std::optional<Read> problem = openFile(directory, fileName, file))
        return { problem->problem, problem->reason, false, false };
    SeekableContainerReader reader(file, m_blobPassword, shouldStop);
    const bool used = reader.open(QIODevice::ReadOnly) && use(reader);
    // The reader's finding after use is what counts, so a read during use that failed turns the
    // outcome into Unreadable even when use answered true.
    return streamed(reader.authenticity(), used, file);
}

QString SideFileReader::filePath(SideFileJournal::Directory directory, const QString &fileName) const
{
    const QString &folder
        = directory == SideFileJournal::Directory::Content ? m_contentDirectoryPath : m_attachmentDirectoryPath;
    // An empty folder yields an empty path, which openFile reports as NoPassword.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
}

QString SideFileReader::problemInWords(Problem problem, const QString &reason, const QString &what)
{
    // With what set to "Its picture “beach.jpg”" and Missing, this gives "Its picture “beach.jpg”
    // is missing.". None and NoPassword both fall to the no-password sentence.
    switch (problem) {
    case Problem::Missing:
        return QStringLiteral("%1 is missing.").arg(what);
    case Problem::Unreadable:
        return QStringLiteral("%1 cannot be read: %2.").arg(what, reason);
    case Problem::Damaged:
        return QStringLiteral("%1 is damaged: it fails its check.").arg(what);
    case Problem::NoPassword:
    case Problem::None:
        break;
    }
    return QStringLiteral("The library holds no password for its files.");
}

std::optional<QByteArray> SideFileReader::readSealed(
    SideFileJournal::Directory directory, const QString &fileName) const
{
    std::optional<QByteArray> sealed = read(directory, fileName);
    // Only the shape is checked here; the password is not applied, so the bytes stay sealed.
    if (!sealed || !EncryptedContainer::isWellFormed(*sealed))
        return std::nullopt;
    return sealed;
}

std::optional<QByteArray> SideFileReader::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    // The identifier is checked for the attachment form before any path is built, so no other name
    // reaches the attachment directory.
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return std::nullopt;
    return readSealed(SideFileJournal::Directory::Attachment, attachmentIdentifier);
}

std::optional<QByteArray> SideFileReader::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return std::nullopt;
    // The attachment identifier is checked, and only then is the thumbnail suffix added to it.
    return readSealed(SideFileJournal::Directory::Attachment, thumbnailName(attachmentIdentifier));
}

std::optional<QByteArray> SideFileReader::sealedContentData(const std::optional<RealmContent> &content) const
{
    if (m_blobPassword.isEmpty())
        return std::nullopt;
    if (!content || !IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        return std::nullopt;
    return readSealed(SideFileJournal::Directory::Content, content->identifier);
}

std::optional<QString> SideFileReader::contentProblem(const std::optional<RealmContent> &content) const
{
    // Runs the detached read at once on this thread, reading and opening the whole file only to
    // learn whether it fails.
    const ContentRead read = detachedContentRead(content).read();
    if (read.data)
        return std::nullopt;
    return read.problem;
}

std::optional<QByteArray> SideFileReader::contentVersion(const std::optional<RealmContent> &content) const
{
    if (!content || !IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        return std::nullopt;
    QFile file;
    // A returned Read means the file did not open; the reason is dropped here.
    if (openFile(SideFileJournal::Directory::Content, content->identifier, file))
        return std::nullopt;
    constexpr qsizetype shortest = EncryptedContainer::headerLength + EncryptedContainer::hmacLength;
    const qint64 size = file.size();
    // The version is read in place: the file is sought to its last hmacLength bytes, not read
    // whole. The same short-file rule as versionOf applies, so both give the same bytes for the
    // same file.
    if (size < shortest || !file.seek(size - EncryptedContainer::hmacLength))
        return std::nullopt;
    const QByteArray tail = EncryptedContainer::readUpTo(file, EncryptedContainer::hmacLength);
    // A short read, from an error or a file that shrank, gives no version rather than a partial
    // one.
    if (tail.size() != EncryptedContainer::hmacLength)
        return std::nullopt;
    return tail;
}

std::optional<QString> SideFileReader::contentProblemOf(const QString &filePath, const Read &opened)
{
    // The path is shown with the platform's separators because the words are for the user.
    const QString path = QDir::toNativeSeparators(filePath);
    switch (opened.problem) {
    case Problem::None:
        break;
    case Problem::Missing:
        return QStringLiteral("Its text file \"%1\" is missing.").arg(path);
    case Problem::NoPassword:
        return QStringLiteral("The library holds no password for its text files.");
    case Problem::Unreadable:
        return QStringLiteral("Its text file \"%1\" cannot be read: %2.").arg(path, opened.reason);
    case Problem::Damaged:
        return QStringLiteral("Its text file \"%1\" is damaged: it fails its check.").arg(path);
    }
    // Problem::None: the file opened, so there is nothing to say.
    return std::nullopt;
}

ContentRead::Detached SideFileReader::detachedContentRead(const std::optional<RealmContent> &content) const
{
    // A read that can only fail: size 0, and a closure that hands back the fixed problem whenever
    // it runs.
    const auto fails = [](const QString &problem) {
        return ContentRead::Detached { 0, [problem] { return ContentRead { std::nullopt, problem }; } };
    };
    if (m_blobPassword.isEmpty())
        return fails(QStringLiteral("The library holds no password for its text files."));
    if (!content || m_contentDirectoryPath.isEmpty()
        || !IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        return fails(QStringLiteral("The library holds no record of its text file."));
    const QString name = content->identifier;
    // The path is built now for the size and the words; the closure opens the file again through
    // open by name.
    const QString path = QDir(m_contentDirectoryPath).filePath(name);
    // The reader holds copies of the folders and the password alone.
    return { QFileInfo(path).size(), [reader = *this, name, path] {
                const Read opened = reader.open(SideFileJournal::Directory::Content, name);
                if (opened.bytes)
                    return ContentRead { opened.bytes, QString(), opened.version };
                // Only the problem's words are kept when the read fails; bytes and version stay
                // empty.
                return ContentRead { std::nullopt, contentProblemOf(path, opened).value_or(QString()), {} };
            } };
}
