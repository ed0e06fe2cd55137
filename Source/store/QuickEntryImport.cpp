// SPDX-License-Identifier: MIT
#include "store/QuickEntryImport.h"

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"

#include <QElapsedTimer>

#include <limits>

namespace {

// Entries are read one at a time (each opens with two key derivations), so that a batch ends on time.
constexpr int ReadAtOnce = 1;

// The chosen journal, or Unfiled when none was chosen or the journal cannot hold entries (it was
// deleted since the helper read the list, or it is the All or a smart journal); none when the
// chosen journal could not be read.
std::optional<QString> targetJournal(
    const NoteManager &manager, const QString &chosen, const std::optional<QString> &unfiled)
{
    if (!chosen.isEmpty()) {
        std::optional<Folder> folder;
        if (!manager.journals().readFolder(chosen, folder))
            return std::nullopt;
        if (folder && folder->type != FolderType::All && folder->type != FolderType::Smart)
            return chosen;
    }
    return unfiled.value_or(chosen);
}

enum class Outcome
{
    Imported,
    ImportedBefore, // an entry already: only its removal from the exchange store was left to do
    NotImported, // it stays where it is
    ReadFailed, // the library could not tell whether it was imported before, or its journal; it stays
};

// Adds the quick entry as a new entry, once.
Outcome importOne(NoteManager &manager, RealmShare &share, const SmallNote &quickEntry)
{
    const QString exchangeIdentifier = RealmShare::exchangeIdentifier(quickEntry.shareArchive);
    const NoteManager::Answer importedBefore = manager.isQuickEntryImported(exchangeIdentifier);
    if (importedBefore == NoteManager::Answer::Unreadable)
        return Outcome::ReadFailed;
    if (importedBefore == NoteManager::Answer::Yes) {
        share.deleteSharedNote(quickEntry);
        return Outcome::ImportedBefore;
    }
    TextDocument document;
    document.setPlainText(quickEntry.plainText);
    const std::optional<QByteArray> content = RichText::rtfdData(document);
    if (!content)
        return Outcome::NotImported;
    // A journal that cannot be read is no deleted journal: the entry waits rather than go to Unfiled.
    const std::optional<QString> journal
        = targetJournal(manager, quickEntry.folderIdentifier, manager.journals().unfiledFolderIdentifier());
    if (!journal)
        return Outcome::ReadFailed;
    const Paperclips noAttachments;
    const TagAssignmentLog noTags;
    const Note note = Note::initWithNewIdentifier(*journal, quickEntry.plainText,
        quickEntry.plainText, quickEntry.dateCreated, quickEntry.dateEdited, quickEntry.dateAssigned,
        quickEntry.timeZoneIdentifier, quickEntry.favorite, quickEntry.weather, quickEntry.latitude,
        quickEntry.longitude, content, noAttachments, noTags);
    SaveRequest request;
    request.addImportedNote(note, exchangeIdentifier);
    if (!manager.executeSaveRequest(request))
        return Outcome::NotImported;
    // When this fails the entry is met again and only removed then.
    share.deleteSharedNote(quickEntry);
    return Outcome::Imported;
}
}

namespace QuickEntryImport {

Batch importBatch(NoteManager &manager, RealmShare &share, qint64 afterRowId, qint64 budgetMSecs)
{
    Batch batch;
    batch.lastRowId = afterRowId;
    batch.finished = !manager.isConnected() || manager.isDamaged();
    if (batch.finished)
        return batch;
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        const RealmShare::SharedNotesBatch read = share.readSharedNotes(batch.lastRowId, ReadAtOnce);
        batch.lastRowId = read.lastRowId;
        batch.notImported += read.unreadable;
        for (const SmallNote &quickEntry : read.notes) {
            if (quickEntry.sealedUnderEarlierPassword)
                ++batch.sealedUnderEarlierPassword;
            switch (importOne(manager, share, quickEntry)) {
            case Outcome::Imported:
                ++batch.imported;
                break;
            case Outcome::ImportedBefore:
                break;
            case Outcome::ReadFailed:
                batch.failed = true;
                ++batch.notImported;
                break;
            case Outcome::NotImported:
                ++batch.notImported;
                break;
            }
        }
        if (read.failed || read.notes.size() + read.unreadable < ReadAtOnce) {
            batch.failed = batch.failed || read.failed;
            batch.finished = true;
            break;
        }
    } while (elapsed.elapsed() < budgetMSecs);
    return batch;
}

NoteManager::ImportReport runPass(NoteManager &manager, RealmShare &share)
{
    NoteManager::ImportReport report;
    if (!manager.isConnected() || manager.isDamaged() || !share.isOpen() || !manager.waitUntilFoundWhole())
        return report;
    report.ran = true;
    Batch batch;
    while (!batch.finished) {
        batch = importBatch(manager, share, batch.lastRowId, std::numeric_limits<qint64>::max());
        report.imported += batch.imported;
        report.notImported += batch.notImported;
        report.sealedUnderEarlierPassword += batch.sealedUnderEarlierPassword;
        report.failed = report.failed || batch.failed;
    }
    return report;
}

}
