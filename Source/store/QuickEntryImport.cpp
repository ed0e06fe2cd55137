// SPDX-License-Identifier: MIT
#include "store/QuickEntryImport.h"

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "store/ImportedQuickEntries.h"
#include "store/JournalReads.h"
#include "store/LibraryPageCheckRunner.h"
#include "store/LibrarySeams.h"
#include "store/LibraryState.h"
#include "store/RealmManager.h"
#include "store/RealmShare.h"
#include "store/SaveRequest.h"

#include <QElapsedTimer>

#include <limits>

namespace {

// Entries are read one at a time (each opens with two key derivations), so that a batch ends on time.
constexpr int ReadAtOnce = 1;

// The chosen journal, or Unfiled when none was chosen or the journal cannot hold entries (it was
// deleted since the helper read the list, or it is the All or a smart journal); none when the
// chosen journal could not be read.
std::optional<QString> targetJournal(
    const JournalReads &journals, const QString &chosen, const std::optional<QString> &unfiled)
{
    if (!chosen.isEmpty()) {
        std::optional<Folder> folder;
        if (!journals.readFolder(chosen, folder))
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
Outcome importOne(LibraryState &library, RealmShare &share, const SmallNote &quickEntry)
{
    const QString exchangeIdentifier = RealmShare::exchangeIdentifier(quickEntry.shareArchive);
    const Answer importedBefore = library.realmManager
        ? library.realmManager->importedQuickEntries().isQuickEntryImported(exchangeIdentifier)
        : Answer::Unreadable;
    if (importedBefore == Answer::Unreadable)
        return Outcome::ReadFailed;
    if (importedBefore == Answer::Yes) {
        share.deleteSharedNote(quickEntry);
        return Outcome::ImportedBefore;
    }
    TextDocument document;
    document.setPlainText(quickEntry.plainText);
    const std::optional<QByteArray> content = RichText::rtfdData(document);
    if (!content)
        return Outcome::NotImported;
    // A journal that cannot be read is no deleted journal: the entry waits rather than go to Unfiled.
    const JournalReads journals(library.realmManager.get());
    const std::optional<QString> journal
        = targetJournal(journals, quickEntry.folderIdentifier, journals.unfiledFolderIdentifier());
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
    if (!library.seams.executeSaveRequest(request))
        return Outcome::NotImported;
    // When this fails the entry is met again and only removed then.
    share.deleteSharedNote(quickEntry);
    return Outcome::Imported;
}
}

namespace QuickEntryImport {

Batch importBatch(LibraryState &library, RealmShare &share, qint64 afterRowId, qint64 budgetMSecs)
{
    Batch batch;
    batch.lastRowId = afterRowId;
    batch.finished = !library.isConnected() || library.damage;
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
            switch (importOne(library, share, quickEntry)) {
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

ImportReport runPass(LibraryState &library, RealmShare &share)
{
    ImportReport report;
    if (!library.isConnected() || library.damage || !share.isOpen()
        || !LibraryPageCheckRunner(library).waitUntilFoundWhole())
        return report;
    report.ran = true;
    Batch batch;
    while (!batch.finished) {
        batch = importBatch(library, share, batch.lastRowId, std::numeric_limits<qint64>::max());
        report.imported += batch.imported;
        report.notImported += batch.notImported;
        report.sealedUnderEarlierPassword += batch.sealedUnderEarlierPassword;
        report.failed = report.failed || batch.failed;
    }
    return report;
}

}
