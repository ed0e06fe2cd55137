// SPDX-License-Identifier: MIT

#include "store/RealmSideFiles.h"
#include "store/AttachmentFileHold.h"
#include "store/RealmNoteWriter.h"
#include "store/RealmRecords.h"
#include "store/SideFileJournal.h"

// Only references are kept, the password included, so the records, the journal and the password
// must outlive this object; a later change to the password is seen by every call.
RealmSideFiles::RealmSideFiles(
    const RealmRecords &records, const SideFileJournal &sideFiles, const QString &blobPassword)
    : m_records(records)
    , m_sideFiles(sideFiles)
    , m_blobPassword(blobPassword)
{ }

RealmManager::DetachedAttachmentPreparation RealmSideFiles::detachedAttachmentPreparation() const
{
    return RealmNoteWriter::detachedAttachmentPreparation(m_sideFiles, m_blobPassword);
}

RealmManager::DetachedContentPreparation RealmSideFiles::detachedContentPreparation() const
{
    return RealmNoteWriter::detachedContentPreparation(m_sideFiles, m_blobPassword);
}

RealmManager::DetachedContentRewrite RealmSideFiles::detachedContentRewrite(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    // An empty password, a failed read and an entry with no content record all give an empty
    // rewrite. The content record's own identifier, not the note's, is what names the file.
    if (m_blobPassword.isEmpty() || !m_records.readRealmContent(noteIdentifier, content) || !content)
        return {};
    return RealmNoteWriter::detachedContentRewrite(m_sideFiles, m_blobPassword, content->identifier);
}

std::optional<QByteArray> RealmSideFiles::contentVersion(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    // Here only a failed read gives none. An entry without a content record is passed on to the
    // reader as none, and no password check is made first.
    if (!m_records.readRealmContent(noteIdentifier, content))
        return std::nullopt;
    return SideFileReader(m_sideFiles, m_blobPassword).contentVersion(content);
}

std::optional<QByteArray> RealmSideFiles::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).sealedAttachmentData(attachmentIdentifier);
}

std::optional<QByteArray> RealmSideFiles::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).sealedAttachmentThumbnailData(attachmentIdentifier);
}

std::optional<QByteArray> RealmSideFiles::sealedContentData(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    // The password is checked before the record is read, which spares a database read that could
    // not lead to data.
    if (m_blobPassword.isEmpty() || !m_records.readRealmContent(noteIdentifier, content))
        return std::nullopt;
    return SideFileReader(m_sideFiles, m_blobPassword).sealedContentData(content);
}

std::optional<QByteArray> RealmSideFiles::openSealedData(const QByteArray &sealed) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).openSealedData(sealed);
}

QList<std::optional<QByteArray>> RealmSideFiles::openSealedDataList(const QList<QByteArray> &sealed) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).openSealedDataList(sealed);
}

std::optional<QString> RealmSideFiles::contentProblem(const QString &noteIdentifier) const
{
    // With an empty password the record is never read; the reader's answer for no content is given
    // instead.
    if (m_blobPassword.isEmpty())
        return contentProblem(std::nullopt);
    std::optional<RealmContent> content;
    // A failed database read gets its own message here, apart from whatever the reader reports.
    if (!m_records.readRealmContent(noteIdentifier, content))
        return QStringLiteral("The library could not be read.");
    return contentProblem(content);
}

std::optional<QString> RealmSideFiles::contentProblem(const std::optional<RealmContent> &content) const
{
    return SideFileReader(m_sideFiles, m_blobPassword).contentProblem(content);
}

RealmManager::DetachedAttachmentCheck RealmSideFiles::detachedAttachmentCheck() const
{
    return SideFileReader(m_sideFiles, m_blobPassword).detachedAttachmentCheck();
}

SideFileReader RealmSideFiles::sideFileReader() const
{
    return SideFileReader(m_sideFiles, m_blobPassword);
}

std::shared_ptr<AttachmentFileHold> RealmSideFiles::holdAttachmentFiles(const QStringList &attachmentIdentifiers) const
{
    // An empty directory path means there is no attachment directory to hold files in.
    const QString &directory = m_sideFiles.directoryPath(SideFileJournal::Directory::Attachment);
    if (m_blobPassword.isEmpty() || directory.isEmpty())
        return nullptr;
    return std::make_shared<AttachmentFileHold>(directory, attachmentIdentifiers);
}

std::optional<QByteArray> RealmSideFiles::contentData(const QString &noteIdentifier) const
{
    // Two steps, reading the sealed bytes and then opening them; either one failing gives none.
    const std::optional<QByteArray> sealed = sealedContentData(noteIdentifier);
    return sealed ? openSealedData(*sealed) : std::nullopt;
}

std::optional<QByteArray> RealmSideFiles::contentData(const std::optional<RealmContent> &content) const
{
    // A single reader serves both steps.
    const SideFileReader files(m_sideFiles, m_blobPassword);
    const std::optional<QByteArray> sealed = files.sealedContentData(content);
    return sealed ? files.openSealedData(*sealed) : std::nullopt;
}

std::optional<QByteArray> RealmSideFiles::attachmentData(const QString &attachmentIdentifier) const
{
    const std::optional<QByteArray> sealed = sealedAttachmentData(attachmentIdentifier);
    return sealed ? openSealedData(*sealed) : std::nullopt;
}

std::optional<QByteArray> RealmSideFiles::attachmentThumbnailData(const QString &attachmentIdentifier) const
{
    const std::optional<QByteArray> sealed = sealedAttachmentThumbnailData(attachmentIdentifier);
    return sealed ? openSealedData(*sealed) : std::nullopt;
}

RealmSideFiles::DetachedAttachmentSealing RealmSideFiles::detachedAttachmentSealing() const
{
    const QString &directory = m_sideFiles.directoryPath(SideFileJournal::Directory::Attachment);
    if (m_blobPassword.isEmpty() || directory.isEmpty())
        return {};
    // The lambda captures copies of the directory, the password and the stream writer, so when it
    // runs on another thread it does not depend on this object or on the referenced password.
    return [directory, password = m_blobPassword, write = m_sideFiles.streamWriter()](QIODevice &picture, qint64 length,
               const SealedAttachmentFiles::Thumbnail &thumbnail, const std::atomic_bool &stop) {
        return SealedAttachmentFiles::make(directory, password, write, picture, length, thumbnail, stop);
    };
}

RealmSideFiles::DetachedContentRead RealmSideFiles::detachedContentRead(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    // Only a failed record read with a password set takes this path, which returns a ready-made
    // read reporting that the library could not be read. With an empty password the record is left
    // unread and the reader decides.
    if (!m_blobPassword.isEmpty() && !m_records.readRealmContent(noteIdentifier, content))
        return { 0, [] {
                    return RealmManager::ContentRead { std::nullopt, QStringLiteral("The library could not be read.") };
                } };
    return SideFileReader(m_sideFiles, m_blobPassword).detachedContentRead(content);
}
