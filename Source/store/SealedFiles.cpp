// SPDX-License-Identifier: MIT

#include "store/SealedFiles.h"
#include "store/AttachmentFileHold.h"
#include "store/EncryptedContainer.h"
#include "store/RealmBulkOperations.h"
#include "store/RealmContent.h"
#include "store/RealmManager.h"
#include "store/RealmNoteWriter.h"

SealedFiles::SealedFiles(const RealmManager *realm, bool copies)
    : m_realm(realm)
    , m_copies(copies)
{ }

QString SealedFiles::password() const
{
    return m_realm ? m_realm->blobPassword() : QString();
}

SealedFiles::DetachedAttachmentPreparation SealedFiles::detachedAttachmentPreparation() const
{
    if (!m_realm)
        return {};
    return RealmNoteWriter::detachedAttachmentPreparation(m_realm->sideFileJournal(), m_realm->blobPassword());
}

SealedFiles::DetachedAttachmentSealing SealedFiles::detachedAttachmentSealing() const
{
    if (!m_realm)
        return {};
    const SideFileJournal &files = m_realm->sideFileJournal();
    const QString &directory = files.directoryPath(SideFileJournal::Directory::Attachment);
    if (password().isEmpty() || directory.isEmpty())
        return {};
    return [directory, password = password(), write = files.streamWriter()](QIODevice &picture, qint64 length,
               const SealedAttachmentFiles::Thumbnail &thumbnail, const std::atomic_bool &stop) {
        return SealedAttachmentFiles::make(directory, password, write, picture, length, thumbnail, stop);
    };
}

SealedFiles::DetachedContentPreparation SealedFiles::detachedContentPreparation() const
{
    if (!m_realm)
        return {};
    return RealmNoteWriter::detachedContentPreparation(m_realm->sideFileJournal(), m_realm->blobPassword());
}

SealedFiles::DetachedCopyPlanning SealedFiles::detachedCopyPlanning(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const
{
    if (!m_realm || !m_copies)
        return {};
    return RealmBulkOperations::detachedCopyPlanning(m_realm->readerConfiguration(), m_realm->sideFileJournal(),
        m_realm->blobPassword(), noteIdentifiers, toFolderIdentifier);
}

SealedFiles::DetachedAttachmentCheck SealedFiles::detachedAttachmentCheck() const
{
    const std::optional<SideFileReader> files = sideFileReader();
    return files ? files->detachedAttachmentCheck() : DetachedAttachmentCheck();
}

std::shared_ptr<AttachmentFileHold> SealedFiles::holdAttachmentFiles(const QStringList &attachmentIdentifiers) const
{
    if (!m_realm)
        return nullptr;
    const QString &directory = m_realm->sideFileJournal().directoryPath(SideFileJournal::Directory::Attachment);
    if (password().isEmpty() || directory.isEmpty())
        return nullptr;
    return std::make_shared<AttachmentFileHold>(directory, attachmentIdentifiers);
}

std::optional<QByteArray> SealedFiles::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    const std::optional<SideFileReader> files = sideFileReader();
    return files ? files->sealedAttachmentData(attachmentIdentifier) : std::nullopt;
}

std::optional<QByteArray> SealedFiles::openSealedData(const QByteArray &sealed) const
{
    const std::optional<SideFileReader> files = sideFileReader();
    return files ? files->openSealedData(sealed) : std::nullopt;
}

SealedFiles::DataSealer SealedFiles::dataSealer() const
{
    if (password().isEmpty())
        return {};
    return [password = password()](const QByteArray &bytes) { return EncryptedContainer::seal(bytes, password); };
}

SealedFiles::DataOpener SealedFiles::dataOpener() const
{
    if (password().isEmpty())
        return {};
    return [password = password()](const QList<QByteArray> &sealed) {
        QList<std::optional<QByteArray>> opened;
        opened.reserve(sealed.size());
        for (const EncryptedContainer::OpenResult &result : EncryptedContainer::openAll(sealed, password))
            opened.append(result.plaintext);
        return opened;
    };
}

std::optional<QList<NoteSideFiles>> SealedFiles::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    return m_realm ? m_realm->records().sideFilesOfNotes(noteIdentifiers) : std::nullopt;
}

std::optional<SideFileReader> SealedFiles::sideFileReader() const
{
    if (!m_realm)
        return std::nullopt;
    return SideFileReader(m_realm->sideFileJournal(), m_realm->blobPassword());
}

std::optional<QByteArray> SealedFiles::sealedContentData(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    if (password().isEmpty() || !m_realm->records().readRealmContent(noteIdentifier, content))
        return std::nullopt;
    return sideFileReader()->sealedContentData(content);
}

std::optional<QByteArray> SealedFiles::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    const std::optional<SideFileReader> files = sideFileReader();
    return files ? files->sealedAttachmentThumbnailData(attachmentIdentifier) : std::nullopt;
}

QList<std::optional<QByteArray>> SealedFiles::openSealedDataList(const QList<QByteArray> &sealed) const
{
    const std::optional<SideFileReader> files = sideFileReader();
    return files ? files->openSealedDataList(sealed) : QList<std::optional<QByteArray>>(sealed.size());
}
