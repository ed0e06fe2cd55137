// SPDX-License-Identifier: MIT
#pragma once

#include "store/RealmContent.h"
#include "store/RealmManager.h"
#include "store/SideFileReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AttachmentFileHold;
class RealmRecords;
class SideFileJournal;

// The side files of the open journal database (an entry's content file, its attachment and
// thumbnail files), read and opened with blobPassword, and written ahead for a save to take
// (RealmManager::sideFiles). Used within a call: it holds the manager's parts.
class RealmSideFiles
{
public:
    using DetachedAttachmentPreparation = RealmManager::DetachedAttachmentPreparation;
    using DetachedContentPreparation = RealmManager::DetachedContentPreparation;
    using DetachedAttachmentCheck = RealmManager::DetachedAttachmentCheck;
    using DetachedAttachmentSealing = RealmManager::DetachedAttachmentSealing;
    using DetachedContentRead = RealmManager::DetachedContentRead;

    RealmSideFiles(const RealmRecords &records, const SideFileJournal &sideFiles, const QString &blobPassword);

    // For another thread: seals the data and thumbnail of every New paperclip that carries both under
    // blobPassword and writes them ahead as temporaries, reporting progress(done, total) after each
    // file. None when a seal or a write fails, leaving nothing behind. Empty when blobPassword is empty.
    DetachedAttachmentPreparation detachedAttachmentPreparation() const;
    // For another thread: seals a picture being attached, read from its file a piece at a time, and its
    // thumbnail into temporaries of the attachment directory (SealedAttachmentFiles::make). The writes
    // of RealmNoteWriter store a New paperclip that carries no data from the second names of those
    // files written ahead for it (SealedAttachmentFiles::writeAhead). Empty when blobPassword is empty.
    DetachedAttachmentSealing detachedAttachmentSealing() const;
    // For another thread: seals a new entry's content under blobPassword and writes it ahead as the
    // temporary of a content record to be, recorded in files for the entry (PreparedSideFiles::
    // addNewNoteContent); adding the entry with that content then takes it. False when the seal or the write
    // fails, leaving nothing behind. Empty when blobPassword is empty.
    DetachedContentPreparation detachedContentPreparation() const;
    // The same for the content of a stored entry, under the name of its text file (its record is read
    // now): updating the entry with that content then takes it. Empty when blobPassword is empty or
    // the entry's content record cannot be read.
    using DetachedContentRewrite = RealmManager::DetachedContentRewrite;
    DetachedContentRewrite detachedContentRewrite(const QString &noteIdentifier) const;
    // Which write of the entry's text file is stored (SideFileReader::versionOf), read from its last
    // bytes; none when the record or the file cannot be read.
    std::optional<QByteArray> contentVersion(const QString &noteIdentifier) const;
    // The decrypted bytes of a side file; none when blobPassword is empty, the identifier is not a
    // side file's, or the file is missing, unreadable or does not open.
    std::optional<QByteArray> contentData(const QString &noteIdentifier) const;
    // The same for the entry's content record already read (none: the entry has none).
    std::optional<QByteArray> contentData(const std::optional<RealmContent> &content) const;
    // Why contentData of the entry answers none, in words for the user; none when it reads.
    std::optional<QString> contentProblem(const QString &noteIdentifier) const;
    // The entry's text for another thread: its record is read now and its file, which may be large,
    // when read runs (on any thread; it touches no database).
    DetachedContentRead detachedContentRead(const QString &noteIdentifier) const;
    // The same for the entry's content record already read (none: the entry has none).
    std::optional<QString> contentProblem(const std::optional<RealmContent> &content) const;
    std::optional<QByteArray> attachmentData(const QString &attachmentIdentifier) const;
    // For another thread: why an attachment's picture or thumbnail file cannot be read whole (missing,
    // unreadable, failing its check), in words for the user; none when both open. It reads the files
    // alone, never the database. A file found whole or damaged before in this run is not read again
    // while it is unchanged (WholeFileMemory). One that another thread checks now is not waited for:
    // the answer is later, and resume is called, on that thread, once its check is over, to ask
    // again. It gives up within a file once cancelled turns true; its answer then means nothing.
    // Empty when blobPassword is empty.
    DetachedAttachmentCheck detachedAttachmentCheck() const;
    // The reader of the library's side files, for reads on another thread (it reads files alone).
    SideFileReader sideFileReader() const;
    // The files of the attachments of an entry being shown, read on any thread when asked and kept
    // readable under a temporary name should the library remove them meanwhile (AttachmentFileHold).
    // It reads the files alone, never the database. Null when blobPassword is empty.
    std::shared_ptr<AttachmentFileHold> holdAttachmentFiles(const QStringList &attachmentIdentifiers) const;
    std::optional<QByteArray> attachmentThumbnailData(const QString &attachmentIdentifier) const;
    // The attachment's data file as stored, still encrypted: reading it derives no key, so a caller
    // that may never need the data keeps this and opens it later with openSealedData. None when the
    // identifier is not a side file's or the file is missing, unreadable or holds no container.
    std::optional<QByteArray> sealedAttachmentData(const QString &attachmentIdentifier) const;
    // The same for the entry's content file and for the attachment's thumbnail file.
    std::optional<QByteArray> sealedContentData(const QString &noteIdentifier) const;
    std::optional<QByteArray> sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const;
    // Opens bytes read by the sealed… readers with blobPassword; none when they do not open.
    std::optional<QByteArray> openSealedData(const QByteArray &sealed) const;
    // Opens each, side by side on worker threads (the key derivations dominate); the results in
    // the same order. Touches no database and nothing but blobPassword.
    QList<std::optional<QByteArray>> openSealedDataList(const QList<QByteArray> &sealed) const;

private:
    const RealmRecords &m_records;
    const SideFileJournal &m_sideFiles;
    const QString &m_blobPassword;
};
