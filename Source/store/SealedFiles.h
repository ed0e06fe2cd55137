// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"
#include "store/NoteSideFiles.h"
#include "store/RealmManager.h"
#include "store/SideFileReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AttachmentFileHold;
class RealmManager;

// The entries' text and picture files as stored, still sealed, opened where needed, and written
// ahead of a save on another thread (NoteManager::sealedFiles). Empty or none while no library is
// open. Use it within the call.
class SealedFiles
{
public:
    explicit SealedFiles(const NoteManager &manager);

    // See RealmSideFiles::detachedAttachmentPreparation; empty while no library is open. A request
    // carrying what it prepared (SaveRequest::setPreparedSideFiles) stores those files as they are.
    using DetachedAttachmentPreparation = RealmManager::DetachedAttachmentPreparation;
    DetachedAttachmentPreparation detachedAttachmentPreparation() const;
    // See RealmSideFiles::detachedAttachmentSealing; empty while no library is open.
    using DetachedAttachmentSealing = RealmManager::DetachedAttachmentSealing;
    DetachedAttachmentSealing detachedAttachmentSealing() const;
    // See RealmSideFiles::detachedContentPreparation; empty while no library is open. A request adding
    // the entry with the same content, carrying the files, stores the content as it was written.
    using DetachedContentPreparation = RealmManager::DetachedContentPreparation;
    DetachedContentPreparation detachedContentPreparation() const;
    // See RealmManager::detachedCopyPlanning; empty while no library is open. A request to copy the
    // same entries that carries what the plan prepared stores the copies made ahead as they are.
    using CopyPlan = RealmManager::CopyPlan;
    using DetachedCopyPlanning = RealmManager::DetachedCopyPlanning;
    DetachedCopyPlanning detachedCopyPlanning(
        const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const;
    // See RealmSideFiles::detachedAttachmentCheck; empty while no library is open.
    using DetachedAttachmentCheck = RealmManager::DetachedAttachmentCheck;
    DetachedAttachmentCheck detachedAttachmentCheck() const;
    // See RealmSideFiles::holdAttachmentFiles; null while no library is open.
    std::shared_ptr<AttachmentFileHold> holdAttachmentFiles(const QStringList &attachmentIdentifiers) const;
    // The attachment's data still encrypted, cheap to read; openSealedData opens it when it is
    // needed (it still opens after the attachment was deleted, until the password changes).
    std::optional<QByteArray> sealedAttachmentData(const QString &attachmentIdentifier) const;
    std::optional<QByteArray> openSealedData(const QByteArray &sealed) const;
    // Seals bytes under the library's content password of this moment, as the entries' files are, for
    // openSealedData. It holds its own copy of what it needs, so it may run on any thread and outlive
    // this object; empty while no library is open. Its keys are derived once while the password
    // stays: each seal costs no derivation, only its own IV.
    using DataSealer = std::function<std::optional<QByteArray>(const QByteArray &bytes)>;
    DataSealer dataSealer() const;
    // Opens, side by side, bytes sealed under that password, as read by the sealed… readers; the
    // results in the same order, none for what does not open. The same holds as for dataSealer.
    using DataOpener = std::function<QList<std::optional<QByteArray>>(const QList<QByteArray> &sealed)>;
    DataOpener dataOpener() const;
    // For reads of the entries' files on another thread: the names of their text and picture files, in
    // the order given (RealmRecords::sideFilesOfNotes); none when the read failed or no library is open.
    std::optional<QList<NoteSideFiles>> sideFilesOfNotes(const QStringList &noteIdentifiers) const;
    // The reader of the library's side files, which reads files alone and may run on any thread; none
    // while no library is open.
    std::optional<SideFileReader> sideFileReader() const;
    // The content and thumbnail files still encrypted, for a reader that opens several at once
    // with openSealedDataList, side by side on worker threads.
    std::optional<QByteArray> sealedContentData(const QString &noteIdentifier) const;
    std::optional<QByteArray> sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const;
    QList<std::optional<QByteArray>> openSealedDataList(const QList<QByteArray> &sealed) const;

private:
    // The open library's data-access object; null while none is open.
    RealmManager *realm() const { return m_manager.realmManager(); }

    const NoteManager &m_manager;
};
