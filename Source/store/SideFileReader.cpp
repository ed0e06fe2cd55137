// SPDX-License-Identifier: MIT
#include "store/SideFileReader.h"

#include "platform/ProcessMemory.h"
#include "store/ContainerReader.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/WholeFileMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

SideFileReader::SideFileReader(const SideFileJournal &sideFiles, const QString &blobPassword)
    : m_contentDirectoryPath(sideFiles.directoryPath(SideFileJournal::Directory::Content))
    , m_attachmentDirectoryPath(sideFiles.directoryPath(SideFileJournal::Directory::Attachment))
    , m_blobPassword(blobPassword)
{ }

QString SideFileReader::thumbnailName(const QString &attachmentIdentifier)
{
    return attachmentIdentifier + QStringLiteral(".thumb");
}

QByteArray SideFileReader::versionOf(QByteArrayView sealed)
{
    constexpr qsizetype shortest = EncryptedContainer::headerLength + EncryptedContainer::hmacLength;
    if (sealed.size() < shortest)
        return {};
    return sealed.last(EncryptedContainer::hmacLength).toByteArray();
}

std::optional<SideFileReader::Read> SideFileReader::openFile(
    SideFileJournal::Directory directory, const QString &fileName, QFile &file) const
{
    const QString path = filePath(directory, fileName);
    if (m_blobPassword.isEmpty() || path.isEmpty())
        return Read { std::nullopt, Problem::NoPassword, {} };
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Read { std::nullopt, Problem::Missing, {} };
        return Read { std::nullopt, Problem::Unreadable, file.errorString() };
    }
    return std::nullopt;
}

SideFileReader::Read SideFileReader::readFile(SideFileJournal::Directory directory, const QString &fileName) const
{
    QFile file;
    if (std::optional<Read> problem = openFile(directory, fileName, file))
        return std::move(*problem);
    std::optional<QByteArray> sealed = ProcessMemory::readAll(file, std::numeric_limits<int>::max());
    if (!sealed || file.error() != QFileDevice::NoError)
        return { std::nullopt, Problem::Unreadable, file.errorString() };
    return { std::move(sealed), Problem::None, {} };
}

std::optional<QByteArray> SideFileReader::read(SideFileJournal::Directory directory, const QString &fileName) const
{
    return readFile(directory, fileName).bytes;
}

SideFileReader::Read SideFileReader::open(SideFileJournal::Directory directory, const QString &fileName) const
{
    Read read = readFile(directory, fileName);
    if (!read.bytes)
        return read;
    std::optional<QByteArray> plaintext = EncryptedContainer::open(*read.bytes, m_blobPassword).plaintext;
    if (!plaintext)
        return { std::nullopt, Problem::Damaged, {} };
    return { std::move(plaintext), Problem::None, {}, versionOf(*read.bytes) };
}

SideFileReader::SealedCopy SideFileReader::reseal(SideFileJournal::Directory directory, const QString &fileName,
    const NewFileWrite &write, const std::function<bool()> &stop) const
{
    using Outcome = SealedCopy::Outcome;
    QFile file;
    if (const std::optional<Read> problem = openFile(directory, fileName, file))
        return { Outcome::SourceProblem, problem->problem, problem->reason };
    std::optional<EncryptedContainer::ResealOutcome> resealed;
    const SideFileJournal::FileWrite written = write([&](QIODevice &out) {
        resealed = EncryptedContainer::reseal(file, m_blobPassword, out, stop);
        return resealed->source == EncryptedContainer::Authenticity::Authentic
            && resealed->copy == EncryptedContainer::WriteOutcome::Written;
    });
    // The new file was not even made: the side file is not to blame.
    if (!resealed)
        return { Outcome::NotWritten, Problem::None, written.error };
    switch (resealed->source) {
    case EncryptedContainer::Authenticity::Authentic:
        break;
    case EncryptedContainer::Authenticity::NotAuthentic:
        return { Outcome::SourceProblem, Problem::Damaged, {} };
    case EncryptedContainer::Authenticity::Unreadable:
        return { Outcome::SourceProblem, Problem::Unreadable, file.errorString() };
    case EncryptedContainer::Authenticity::Stopped:
        // The write failed, or the stop came, before the side file was read to its end.
        if (resealed->copy == EncryptedContainer::WriteOutcome::Stopped)
            return { Outcome::Stopped, Problem::None, {} };
        break;
    }
    if (!written)
        return { Outcome::NotWritten, Problem::None, written.error };
    return { Outcome::Copied, Problem::None, {} };
}

SideFileReader::Streamed SideFileReader::openInPieces(SideFileJournal::Directory directory, const QString &fileName,
    const std::function<bool(ContainerReader &plaintext)> &use, const std::function<bool()> &shouldStop) const
{
    QFile file;
    if (const std::optional<Read> problem = openFile(directory, fileName, file))
        return { problem->problem, problem->reason, false, false };
    ContainerReader reader(file, m_blobPassword, shouldStop);
    const bool used = reader.open(QIODevice::ReadOnly) && use(reader);
    // A use that gave up for reasons of its own leaves the rest unread.
    if (reader.isOpen() && !used && !reader.hasEnded())
        return { Problem::None, {}, false, false };
    switch (reader.finish()) {
    case EncryptedContainer::Authenticity::Authentic:
        return { Problem::None, {}, used, false };
    case EncryptedContainer::Authenticity::NotAuthentic:
        return { Problem::Damaged, {}, false, false };
    case EncryptedContainer::Authenticity::Unreadable:
        return { Problem::Unreadable, file.errorString(), false, false };
    case EncryptedContainer::Authenticity::Stopped:
        break;
    }
    return { Problem::None, {}, false, true };
}

QString SideFileReader::filePath(SideFileJournal::Directory directory, const QString &fileName) const
{
    const QString &folder
        = directory == SideFileJournal::Directory::Content ? m_contentDirectoryPath : m_attachmentDirectoryPath;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
}

QString SideFileReader::problemInWords(Problem problem, const QString &reason, const QString &what)
{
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
    if (!sealed || !EncryptedContainer::isWellFormed(*sealed))
        return std::nullopt;
    return sealed;
}

std::optional<QByteArray> SideFileReader::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return std::nullopt;
    return readSealed(SideFileJournal::Directory::Attachment, attachmentIdentifier);
}

std::optional<QByteArray> SideFileReader::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
        return std::nullopt;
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

std::optional<QByteArray> SideFileReader::openSealedData(const QByteArray &sealed) const
{
    if (m_blobPassword.isEmpty())
        return std::nullopt;
    return EncryptedContainer::open(sealed, m_blobPassword).plaintext;
}

QList<std::optional<QByteArray>> SideFileReader::openSealedDataList(const QList<QByteArray> &sealed) const
{
    QList<std::optional<QByteArray>> opened(sealed.size());
    if (m_blobPassword.isEmpty())
        return opened;
    const QList<EncryptedContainer::OpenResult> results = EncryptedContainer::openAll(sealed, m_blobPassword);
    for (qsizetype i = 0; i < results.size(); ++i)
        opened[i] = results.at(i).plaintext;
    return opened;
}

std::optional<QString> SideFileReader::contentProblem(const std::optional<RealmContent> &content) const
{
    const RealmManager::ContentRead read = detachedContentRead(content).read();
    if (read.data)
        return std::nullopt;
    return read.problem;
}

std::optional<QByteArray> SideFileReader::contentVersion(const std::optional<RealmContent> &content) const
{
    if (!content || !IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        return std::nullopt;
    QFile file;
    if (openFile(SideFileJournal::Directory::Content, content->identifier, file))
        return std::nullopt;
    constexpr qsizetype shortest = EncryptedContainer::headerLength + EncryptedContainer::hmacLength;
    const qint64 size = file.size();
    if (size < shortest || !file.seek(size - EncryptedContainer::hmacLength))
        return std::nullopt;
    const QByteArray tail = EncryptedContainer::readUpTo(file, EncryptedContainer::hmacLength);
    if (tail.size() != EncryptedContainer::hmacLength)
        return std::nullopt;
    return tail;
}

std::optional<QString> SideFileReader::contentProblemOf(const QString &filePath, const Read &opened)
{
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
    return std::nullopt;
}

RealmManager::DetachedContentRead SideFileReader::detachedContentRead(const std::optional<RealmContent> &content) const
{
    using ContentRead = RealmManager::ContentRead;
    const auto fails = [](const QString &problem) {
        return RealmManager::DetachedContentRead { 0, [problem] { return ContentRead { std::nullopt, problem }; } };
    };
    if (m_blobPassword.isEmpty())
        return fails(QStringLiteral("The library holds no password for its text files."));
    if (!content || m_contentDirectoryPath.isEmpty()
        || !IdentifierPrefixes::isIdentifier(content->identifier, IdentifierPrefixes::content()))
        return fails(QStringLiteral("The library holds no record of its text file."));
    const QString name = content->identifier;
    const QString path = QDir(m_contentDirectoryPath).filePath(name);
    // The reader holds copies of the folders and the password alone.
    return { QFileInfo(path).size(), [reader = *this, name, path] {
                const Read opened = reader.open(SideFileJournal::Directory::Content, name);
                if (opened.bytes)
                    return ContentRead { opened.bytes, QString(), opened.version };
                return ContentRead { std::nullopt, contentProblemOf(path, opened).value_or(QString()), {} };
            } };
}

namespace {

using AttachmentFilesFinding = RealmManager::AttachmentFilesFinding;

// Why the sealed file cannot be read whole, in words for the user; no problem when it opens with
// password. A file found whole or damaged before is not read again while it is unchanged, and one
// another thread checks now is left for later.
AttachmentFilesFinding sealedFileFinding(const QString &path, const QString &what, const QString &password,
    const std::atomic_bool &cancelled, const std::function<void()> &resume)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return { QStringLiteral("Its %1 \"%2\" is missing.").arg(what, shown) };
        return { QStringLiteral("Its %1 \"%2\" cannot be read: %3.").arg(what, shown, file.errorString()) };
    }
    const QString damaged = QStringLiteral("Its %1 \"%2\" is damaged: it fails its check.").arg(what, shown);
    // Taken before the bytes are read: a change while they are read gives the file another identity.
    const std::optional<WholeFileMemory::Identity> identity = WholeFileMemory::identityOf(file);
    std::optional<WholeFileMemory::Check> turn;
    if (identity) {
        turn.emplace(path, *identity, resume);
        switch (turn->finding()) {
        case WholeFileMemory::Check::Finding::Whole:
            return {};
        case WholeFileMemory::Check::Finding::Damaged:
            return { damaged };
        case WholeFileMemory::Check::Finding::Later:
            return { std::nullopt, true };
        case WholeFileMemory::Check::Finding::ToCheck:
            break;
        }
    }
    switch (EncryptedContainer::isAuthentic(file, password, &cancelled)) {
    case EncryptedContainer::Authenticity::Stopped:
        // Given up: whoever stopped it takes no finding.
        return {};
    case EncryptedContainer::Authenticity::Unreadable:
        return { QStringLiteral("Its %1 \"%2\" cannot be read: %3.").arg(what, shown, file.errorString()) };
    case EncryptedContainer::Authenticity::NotAuthentic:
        if (turn)
            turn->found(false);
        return { damaged };
    case EncryptedContainer::Authenticity::Authentic:
        if (turn)
            turn->found(true);
        break;
    }
    return {};
}

}

RealmManager::DetachedAttachmentCheck SideFileReader::detachedAttachmentCheck() const
{
    const QString &directory = m_attachmentDirectoryPath;
    if (m_blobPassword.isEmpty() || directory.isEmpty())
        return {};
    return [directory = QDir(directory), password = m_blobPassword](const QString &attachmentIdentifier,
               const std::atomic_bool &cancelled, const std::function<void()> &resume) -> AttachmentFilesFinding {
        if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
            return { QStringLiteral("The library holds no file name for it.") };
        const AttachmentFilesFinding data = sealedFileFinding(
            directory.filePath(attachmentIdentifier), QStringLiteral("picture file"), password, cancelled, resume);
        if (data.problem || data.later)
            return data;
        return sealedFileFinding(directory.filePath(thumbnailName(attachmentIdentifier)),
            QStringLiteral("thumbnail file"), password, cancelled, resume);
    };
}
