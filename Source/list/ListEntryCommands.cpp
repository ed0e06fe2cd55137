// SPDX-License-Identifier: MIT
#include "list/ListEntryCommands.h"

#include "editor/EntryCopy.h"
#include "editor/EntryJobAlerts.h"
#include "editor/StoreJob.h"
#include "library/StringExtensions.h"
#include "list/ListTypes.h"
#include "list/ListViewController.h"
#include "list/ListViewControllerDelegate.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "shared/ViewerTexts.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"

#include <QAction>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QVariant>

#include <memory>

namespace {

// A Boolean setting; the registered default when nothing is stored or registered.
bool entryCommandSetting(const QString &key, bool registeredDefault)
{
    // Only an invalid variant falls back to the default; any stored value goes through QVariant's
    // own bool conversion.
    const QVariant value = UserDefaults::standard().value(key);
    return value.isValid() ? value.toBool() : registeredDefault;
}

}

// Keeps a reference only, so the list controller must outlive these commands.
ListEntryCommands::ListEntryCommands(ListViewController &list)
    : m_list(list)
{
}

void ListEntryCommands::newNoteAction()
{
    // Without a delegate every command that needs one does nothing.
    ListViewControllerDelegate *host = m_list.delegate();
    if (!host)
        return;
    // With the setting off the new entry gets a window of its own.
    if (entryCommandSetting(UserDefaultsKeys::CreateNotesInViewerWindow, true))
        host->listViewControllerNewNote(&m_list);
    else
        host->listViewControllerNewNoteInOwnWindow(&m_list);
}

// Only the first row is opened, whatever else is selected.
void ListEntryCommands::openNoteInOwnWindowAction(const QList<InterfaceNotePointer> &rows)
{
    ListViewControllerDelegate *host = m_list.delegate();
    if (!host || rows.isEmpty() || !rows.first())
        return;
    const QString identifier = rows.first()->identifier();
    // A month header row stands for no entry, so it opens nothing.
    if (identifier == InterfaceNote::groupRowIdentifier)
        return;
    host->listViewControllerOpenWindowForNoteWithIdentifier(&m_list, identifier);
}

void ListEntryCommands::deleteAction()
{
    // The selection is read once here; the sheet below acts on this list even if the selection
    // changes while it is up.
    const QStringList identifiers = m_list.selectedNoteIdentifiers();
    if (identifiers.isEmpty())
        return;
    // With confirmations off the entries go straight to the Trash; if the Trash's identifier
    // cannot be read, nothing moves.
    if (!entryCommandSetting(UserDefaultsKeys::ShowNoteDeletionConfirmation, true)) {
        if (const std::optional<QString> trash = m_list.store().journals().trashFolderIdentifier())
            m_list.moveNotesWithIdentifiersToDestinationFolderIdentifier(identifiers, *trash);
        return;
    }
    Alert alert;
    alert.setMessageText(StringExtensions::fillFormat(
        ViewerTexts::viewer("delete-entries-sheet.question", "Delete the %ld selected entry(s)?"),
        { qint64(identifiers.size()) }));
    alert.setInformativeText(ViewerTexts::viewer("delete-entries-sheet.information",
        "Deleted entries are moved to the Trash. Entries can be dragged out of the Trash if you change your mind."));
    alert.addButton(ViewerTexts::viewer("delete-entries-sheet.button.delete", "Delete"));
    alert.addButton(ViewerTexts::application("generic.button.cancel", "Cancel"));
    alert.setShowsSuppressionButton(true);
    // The suppression box is tied to the same setting that the check above reads.
    alert.setSuppressionDefaultsKey(UserDefaultsKeys::ShowNoteDeletionConfirmation);
    // The sheet answers later, when the list may be gone; the guarded pointer turns to null then
    // and the answer is dropped.
    QPointer<ListViewController> self(&m_list);
    alert.beginSheetModal(m_list.window(), [self, identifiers](int response) {
        // The Delete button was added first, so only the first-button response deletes.
        if (response != Alert::FirstButton || !self)
            return;
        if (const std::optional<QString> trash = self->store().journals().trashFolderIdentifier())
            self->moveNotesWithIdentifiersToDestinationFolderIdentifier(identifiers, *trash);
    });
}

// Moves or copies entries into the given journal, behind a store job with an optional progress
// sheet when the delegate supplies one, then reselects and reports failures.
void ListEntryCommands::runEntriesJob(const QStringList &noteIdentifiers, const QString &folderIdentifier, bool copy)
{
    NoteManager &store = m_list.store();
    const EntryJobAlerts::Job kind = copy ? EntryJobAlerts::Job::Copy : EntryJobAlerts::Job::Move;
    const std::optional<QString> name = EntryJobAlerts::journalName(store, folderIdentifier);
    const qint64 count = noteIdentifiers.size();

    // A copy reads what it copies on a worker, and copies large files on a worker under the sheet; a
    // move changes records only.
    std::optional<EntryCopy> copying;
    if (copy)
        copying.emplace(store, noteIdentifiers, folderIdentifier);
    // The test is strictly greater: a count equal to the threshold gets no sheet for its count,
    // and one entry more does.
    const bool sheetForCount
        = count > (copy ? ListViewController::CopySheetThreshold : ListViewController::MoveSheetThreshold);
    QPointer<ListViewController> self(&m_list);
    // Many entries are read under the sheet.
    if (copying && !sheetForCount && (!copying->plan() || !self))
        return;
    ListViewControllerDelegate *host = m_list.delegate();
    const QString activityReason = copy ? QStringLiteral("Copying Notes") : QStringLiteral("Moving Notes");
    // No delegate, or none given by it, means the work runs straight away, with no sheet and no
    // bulk hooks.
    const std::unique_ptr<StoreJob> job = host ? host->listViewControllerStoreJob(&m_list, activityReason) : nullptr;
    const bool sheet = job && (sheetForCount || (copying && copying->isLarge()));
    EntryCopy::Outcome copied = EntryCopy::Outcome::Copied;
    // Captured by reference: the outcome of the copy is left in copied for the checks after the
    // run.
    const auto work = [&] {
        if (copying) {
            copied = copying->execute(sheet ? PreparationRunner::Input::Delivered : PreparationRunner::Input::HeldBack);
            return copied == EntryCopy::Outcome::Copied;
        }
        SaveRequest request;
        request.moveNotes(noteIdentifiers, folderIdentifier);
        return store.executeSaveRequest(request);
    };
    if (job) {
        if (sheet)
            job->setSheet(EntryJobAlerts::progressTitle(kind, name), count);
        // The hooks check the guarded pointer, since the list may be gone by the time the job
        // calls them.
        job->setBulkHooks(
            [self] {
                if (self)
                    self->optimizeForBulkDatabaseJob();
            },
            [self] {
                if (self)
                    self->deOptimizeForBulkDatabaseJob();
            });
    }
    // Selected entries that leave the list hand their selection to the entry after them, where the
    // keyboard goes on.
    const std::optional<QString> following = copy ? std::nullopt : entryFollowingMovedSelection(noteIdentifiers);
    const bool succeeded = job ? job->run(work) : work();
    // Only when the move left nothing selected; a selection that is still there is kept.
    if (succeeded && self && following && self->numberOfSelectedNotes() == 0)
        self->selectNotesWithIdentifiersScrollSelectionToVisible({ *following }, true);
    // The program quits.
    if (!self || copied == EntryCopy::Outcome::Stopped)
        return;
    // Success with nothing left out needs no alert.
    if (succeeded && (!copying || copying->uncopied().isEmpty()))
        return;

    // The store refused the request, and nothing was moved or copied; or the copy's files could not be
    // written; or the copy left out entries it could not read whole. The user is told either way.
    Alert alert;
    // Reaching here with success means a copy that left entries out, and NotWritten only comes
    // from a copy, so copying is set on both of these branches.
    if (succeeded)
        EntryJobAlerts::setUpIncompleteCopy(alert, name, copying->uncopied(), copying->copiedIdentifiers().size());
    else if (copied == EntryCopy::Outcome::NotWritten)
        EntryJobAlerts::setUpUnwrittenCopy(alert, name, copying->failureReason());
    else
        EntryJobAlerts::setUpRefusal(alert, kind, name, store.isDamaged());
    // The alert only informs, so its answer is ignored.
    alert.beginSheetModal(m_list.window(), {});
}

// Picks the entry that takes the selection after a move: the first staying entry row below the
// last selected row, else the nearest one above the first selected row. With rows A, B, C, D and B
// and C selected and moved, the answer is D; with B, C and D moved it is A.
std::optional<QString> ListEntryCommands::entryFollowingMovedSelection(const QStringList &movedIdentifiers) const
{
    const QStringList selectedList = m_list.selectedNoteIdentifiers();
    if (selectedList.isEmpty())
        return std::nullopt;
    const QSet<QString> moved(movedIdentifiers.cbegin(), movedIdentifiers.cend());
    const QSet<QString> selected(selectedList.cbegin(), selectedList.cend());
    // QSet::contains of a set is a subset test: if any selected entry stays, the selection
    // survives and nothing is chosen.
    if (!moved.contains(selected))
        return std::nullopt;
    const QList<InterfaceNotePointer> rows = m_list.arrangedObjects();
    const auto staying = [&moved](const InterfaceNotePointer &row) {
        return !row->isGroupRow() && !moved.contains(row->identifier());
    };
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (!rows.at(index)->isGroupRow() && selected.contains(rows.at(index)->identifier())) {
            if (first < 0)
                first = index;
            last = index;
        }
    }
    // No selected identifier is among the arranged rows, for instance when they are filtered out.
    if (last < 0)
        return std::nullopt;
    for (qsizetype index = last + 1; index < rows.size(); ++index) {
        if (staying(rows.at(index)))
            return rows.at(index)->identifier();
    }
    for (qsizetype index = first - 1; index >= 0; --index) {
        if (staying(rows.at(index)))
            return rows.at(index)->identifier();
    }
    return std::nullopt;
}

bool ListEntryCommands::tableViewWriteRowsWithIndexesToPasteboard(
    const QAbstractItemView *table, const QList<int> &rows, QMimeData *pasteboard) const
{
    Q_UNUSED(rows); // the selection is what is dragged, in list order
    // Only drags from this list's own table are written.
    if (table != m_list.tableView() || !pasteboard)
        return false;
    // Clearing first leaves only the archived identifiers on the pasteboard.
    pasteboard->clear();
    pasteboard->setData(ListViewUTI::noteIdentifiers, KeyedArchive::archiveList(m_list.selectedNoteIdentifiers()));
    return true;
}

bool ListEntryCommands::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    // Items are told apart by their object name, and any name not handled below is disabled.
    const QString action = item->objectName();
    if (action == QLatin1String("deleteAction")) {
        if (m_list.numberOfSelectedNotes() < 1)
            return false;
        // No represented journal still allows deletion.
        const std::optional<QString> &shown = m_list.representedFolderIdentifier();
        if (!shown)
            return true;
        if (m_list.store().journals().isTrashFolder(*shown))
            return false;
        // A journal whose type cannot be read may be a smart one: its entries are not offered.
        return m_list.store().journals().isSmartFolder(*shown) == NoteManager::Answer::No;
    }
    // Always enabled; the item's data is taken as the number of the filter option whose check it
    // shows.
    if (action == QLatin1String("updateFilterOptionsAction")) {
        item->setCheckable(true);
        item->setChecked(m_list.isFilterOptionChecked(item->data().toLongLong()));
        return true;
    }
    return false;
}
