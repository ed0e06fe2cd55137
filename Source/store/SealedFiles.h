// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteSideFiles.h"
#include "store/PreparedSideFiles.h"
#include "store/SealedAttachmentFiles.h"
#include "store/SideFileReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AttachmentFileHold;
class Paperclips;
class QIODevice;
class RealmManager;

// The entries' text and picture files as stored, still sealed, opened where needed, and written
// ahead of a save on another thread (NoteManager::sealedFiles). Empty or none while no library is
// open. Use it within the call.
class SealedFiles
{
public:
    // Over the open library's data-access object; null while none is open. Without copies, copies are
    // not planned ahead (the library was found damaged: no save will take them).
    explicit SealedFiles(const RealmManager *realm, bool copies = true);

    // For another thread: seals the data and thumbnail of every New paperclip that carries both and
    // writes them ahead as temporaries, reporting progress(done, total) after each file. None when a
    // seal or a write fails, leaving nothing behind. Empty while no library is open or it holds no
    // password for its files. A request carrying what it prepared (SaveRequest::setPreparedSideFiles)
    // stores those files as they are.
    using DetachedAttachmentPreparation = std::function<std::shared_ptr<PreparedSideFiles>(
        const Paperclips &paperclips, const std::function<void(int done, int total)> &progress)>;
    DetachedAttachmentPreparation detachedAttachmentPreparation() const;
    // For another thread: seals a picture being attached, read from its file a piece at a time, and its
    // thumbnail into temporaries of the attachment directory (SealedAttachmentFiles::make). The writes
    // of a save store a New paperclip that carries no data from the second names of those files
    // written ahead for it (SealedAttachmentFiles::writeAhead). Empty as above.
    using DetachedAttachmentSealing = std::function<SealedAttachmentFiles::Made(QIODevice &picture, qint64 length,
        const SealedAttachmentFiles::Thumbnail &thumbnail, const std::atomic_bool &stop)>;
    DetachedAttachmentSealing detachedAttachmentSealing() const;
    // For another thread: seals a new entry's content and writes it ahead as the temporary of a
    // content record to be, recorded in files for the entry (PreparedSideFiles::addNewNoteContent).
    // False when the seal or the write fails, leaving nothing behind. Empty as above. A request adding
    // the entry with the same content, carrying the files, stores the content as it was written.
    using DetachedContentPreparation
        = std::function<bool(PreparedSideFiles &files, const QString &noteIdentifier, const QByteArray &content)>;
    DetachedContentPreparation detachedContentPreparation() const;
    // For another thread: the same for the content of a stored entry, under the name of its text file
    // (its record is read now), recorded in the files as sealed for it. Empty when no library is open,
    // it holds no password for its files or the entry's content record cannot be read. A request
    // updating the entry with the same content, carrying the files, stores the content as it was written.
    using DetachedContentRewrite = std::function<bool(PreparedSideFiles &files, const QByteArray &content)>;
    DetachedContentRewrite detachedContentRewrite(const QString &noteIdentifier) const;
    // A copy of the listed entries made ahead on other threads, in two steps that touch nothing of
    // this library. Planning reads the sources not yet in the target, on a read-only connection of
    // its own, and the sizes of their files; unless asked to stop before it begins. The plan's prepare
    // then opens each file of a source, seals it afresh under the copy's new name and writes it as a
    // temporary, one file at a time, reporting after each; a source that cannot be read whole is
    // noted as left out. It fails whole, leaving nothing behind, when a file cannot be written or it
    // is asked to stop (before each source, and between the pieces of a file). A request to copy the
    // same entries that carries what the plan prepared stores the copies made ahead as they are, and
    // leaves a source changed meanwhile to be made ahead again (UncopiedNote::changed). Empty while no
    // library is open, it holds no password for its files or it was found damaged.
    using CopyPlan = PreparedSideFiles::CopyPlan;
    using DetachedCopyPlanning = PreparedSideFiles::DetachedCopyPlanning;
    DetachedCopyPlanning detachedCopyPlanning(
        const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const;
    // For another thread: why an attachment's picture or thumbnail file cannot be read whole (missing,
    // unreadable, failing its check), in words for the user; none when both open. It reads the files
    // alone, never the database. A file found whole or damaged before in this run is not read again
    // while it is unchanged (WholeFileMemory). One that another thread checks now is not waited for:
    // the answer is later, and resume is called, on that thread, once its check is over, to ask
    // again. It gives up within a file once cancelled turns true; its answer then means nothing.
    // Empty as above.
    struct AttachmentFilesFinding
    {
        std::optional<QString> problem;
        bool later = false;
    };
    using DetachedAttachmentCheck = std::function<AttachmentFilesFinding(
        const QString &attachmentIdentifier, const std::atomic_bool &cancelled, const std::function<void()> &resume)>;
    DetachedAttachmentCheck detachedAttachmentCheck() const;
    // The files of the attachments of an entry being shown, read on any thread when asked and kept
    // readable under a temporary name should the library remove them meanwhile (AttachmentFileHold).
    // It reads the files alone, never the database. Null as above.
    std::shared_ptr<AttachmentFileHold> holdAttachmentFiles(const QStringList &attachmentIdentifiers) const;
    // Opens bytes sealed under the library's content password (as sealedContentData and the sealed…
    // readers of sideFileReader() read them); none when they do not open or no library is open.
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
    // the order given, read set-wise (an entry that does not exist has none); none when the read
    // failed or no library is open.
    std::optional<QList<NoteSideFiles>> sideFilesOfNotes(const QStringList &noteIdentifiers) const;
    // The reader of the library's side files, which reads files alone and may run on any thread (its
    // sealed… readers read a picture's or thumbnail's file still encrypted: reading derives no key, and
    // what is read still opens after the attachment was deleted, until the password changes); none
    // while no library is open.
    std::optional<SideFileReader> sideFileReader() const;
    // The entry's text file still encrypted, for a reader that opens several at once with
    // openSealedDataList; none when its record cannot be read or names no readable container.
    std::optional<QByteArray> sealedContentData(const QString &noteIdentifier) const;
    // Opens each, side by side on worker threads (the key derivations dominate); the results in the
    // same order, none for what does not open (all while no library is open).
    QList<std::optional<QByteArray>> openSealedDataList(const QList<QByteArray> &sealed) const;

private:
    // The library's password for its side files; empty while none is open.
    QString password() const;

    const RealmManager *m_realm;
    bool m_copies;
};
