// SPDX-License-Identifier: MIT

#include "store/SealedFiles.h"
#include "store/EncryptedContainer.h"
#include "store/RealmManager.h"
#include "store/RealmSideFiles.h"

SealedFiles::SealedFiles(const NoteManager &manager)
    : m_manager(manager)
{ }

SealedFiles::DetachedAttachmentPreparation SealedFiles::detachedAttachmentPreparation() const
{
    return realm() ? realm()->sideFiles().detachedAttachmentPreparation() : DetachedAttachmentPreparation {};
}

SealedFiles::DetachedAttachmentSealing SealedFiles::detachedAttachmentSealing() const
{
    return realm() ? realm()->sideFiles().detachedAttachmentSealing() : DetachedAttachmentSealing {};
}

SealedFiles::DetachedContentPreparation SealedFiles::detachedContentPreparation() const
{
    return realm() ? realm()->sideFiles().detachedContentPreparation() : DetachedContentPreparation {};
}

SealedFiles::DetachedCopyPlanning SealedFiles::detachedCopyPlanning(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const
{
    if (!realm() || m_manager.isDamaged())
        return {};
    return realm()->detachedCopyPlanning(noteIdentifiers, toFolderIdentifier);
}

SealedFiles::DetachedAttachmentCheck SealedFiles::detachedAttachmentCheck() const
{
    return realm() ? realm()->sideFiles().detachedAttachmentCheck() : DetachedAttachmentCheck {};
}

std::shared_ptr<AttachmentFileHold> SealedFiles::holdAttachmentFiles(const QStringList &attachmentIdentifiers) const
{
    return realm() ? realm()->sideFiles().holdAttachmentFiles(attachmentIdentifiers) : nullptr;
}

std::optional<QByteArray> SealedFiles::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    return realm() ? realm()->sideFiles().sealedAttachmentData(attachmentIdentifier) : std::nullopt;
}

std::optional<QByteArray> SealedFiles::openSealedData(const QByteArray &sealed) const
{
    return realm() ? realm()->sideFiles().openSealedData(sealed) : std::nullopt;
}

SealedFiles::DataSealer SealedFiles::dataSealer() const
{
    if (!realm() || realm()->blobPassword().isEmpty())
        return {};
    return [sealer = realm()->containerSealer()](const QByteArray &bytes) { return sealer->seal(bytes); };
}

SealedFiles::DataOpener SealedFiles::dataOpener() const
{
    if (!realm() || realm()->blobPassword().isEmpty())
        return {};
    return [password = realm()->blobPassword()](const QList<QByteArray> &sealed) {
        QList<std::optional<QByteArray>> opened;
        opened.reserve(sealed.size());
        for (const EncryptedContainer::OpenResult &result : EncryptedContainer::openAll(sealed, password))
            opened.append(result.plaintext);
        return opened;
    };
}

std::optional<QList<NoteSideFiles>> SealedFiles::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    return realm() ? realm()->records().sideFilesOfNotes(noteIdentifiers) : std::nullopt;
}

std::optional<SideFileReader> SealedFiles::sideFileReader() const
{
    return realm() ? std::optional(realm()->sideFiles().sideFileReader()) : std::nullopt;
}

std::optional<QByteArray> SealedFiles::sealedContentData(const QString &noteIdentifier) const
{
    return realm() ? realm()->sideFiles().sealedContentData(noteIdentifier) : std::nullopt;
}

std::optional<QByteArray> SealedFiles::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return realm() ? realm()->sideFiles().sealedAttachmentThumbnailData(attachmentIdentifier) : std::nullopt;
}

QList<std::optional<QByteArray>> SealedFiles::openSealedDataList(const QList<QByteArray> &sealed) const
{
    return realm() ? realm()->sideFiles().openSealedDataList(sealed) : QList<std::optional<QByteArray>>(sealed.size());
}
