// SPDX-License-Identifier: MIT
#include "store/SaveTransactionApplier.h"

#include "platform/ObjectDatabase.h"
#include "store/FolderType.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/ImportedQuickEntries.h"
#include "store/RealmBulkOperations.h"
#include "store/RealmNoteWriter.h"
#include "store/SealedFiles.h"
#include "store/SaveRequest.h"

#include <QFile>

namespace {

// All, Unfiled and Trash journals can be neither deleted nor moved. Renaming uses a different set
// (All, Smart and Trash), so Unfiled can be renamed and Smart can be deleted or moved.
bool isSpecialFolderType(qint64 type)
{
    return type == rawValue(FolderType::All) || type == rawValue(FolderType::Unfiled)
        || type == rawValue(FolderType::Trash);
}

}

SaveTransactionApplier::SaveTransactionApplier(RealmManager &realm)
    : m_realm(realm)
{ }

// Runs the transactions in order and stops at the first one that fails. Earlier ones keep
// executeSuccessful true, and later ones keep their initial false.
bool SaveTransactionApplier::applySaveTransactions(SaveRequest &request)
{
    // Read before the loop so that every AddNote of this request knows whether to take its entry's
    // content.
    m_releasesContent = request.releasesSealedContent();
    const SaveRequest::TransactionStep &step = request.transactionStep();
    for (qint64 i = 0; i < request.transactionCount(); ++i) {
        // A pointer to this element may be kept in m_released. Restoring contents later writes
        // through it, so the request must stay alive and must not grow in the meantime.
        SaveTransaction &transaction = request.transaction(i);
        bool applied = false;
        // Records its own result in applied, so a step that answers true without calling apply
        // still fails. For example, a step that skips the call and returns true gives true &&
        // false.
        const auto apply = [this, &transaction, &applied] {
            applied = applySaveTransaction(transaction);
            return applied;
        };
        // A step that skips the transaction or reports a failure fails the request.
        transaction.executeSuccessful = step ? step(transaction, apply) && applied : apply();
        if (!transaction.executeSuccessful)
            return false;
    }
    return true;
}

// Removes every content kept under a second name. Entries whose content could not be kept have an
// empty path and are skipped.
SaveTransactionApplier::~SaveTransactionApplier()
{
    for (const Released &released : std::as_const(m_released)) {
        if (!released.keptPath.isEmpty())
            QFile::remove(released.keptPath);
    }
}

void SaveTransactionApplier::keepReleasedContents()
{
    for (Released &released : m_released)
        released.keptPath = m_realm.linkStagedContent(released.contentIdentifier).value_or(QString());
}

// Tries every released entry, even after a failure, so that as many as possible get their content
// back. For example, with three entries whose second file is missing, the first and third are
// restored and the result is false.
bool SaveTransactionApplier::restoreReleasedContents()
{
    bool restored = true;
    for (Released &released : m_released) {
        std::optional<QByteArray> content;
        QFile file(released.keptPath);
        if (!released.keptPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
            const QByteArray sealed = file.readAll();
            // Only a read with no error is unsealed; a failed read leaves content none.
            if (file.error() == QFileDevice::NoError)
                content = SealedFiles(&m_realm).openSealedData(sealed);
        }
        if (content)
            released.transaction->note->convenienceContentData = std::move(*content);
        restored = restored && content;
    }
    return restored;
}

// The target must be a stored journal that is neither All nor Smart. Trash and Unfiled journals
// accept entries.
bool SaveTransactionApplier::acceptsEntriesInto(const QString &folderIdentifier) const
{
    const std::optional<RealmFolder> target = m_realm.records().realmFolder(folderIdentifier);
    return target && target->type != rawValue(FolderType::All) && target->type != rawValue(FolderType::Smart);
}

bool SaveTransactionApplier::applySaveTransaction(SaveTransaction &transaction)
{
    RealmManager &realm = m_realm;
    switch (transaction.type) {
    case SaveTransactionType::AddFolder: {
        if (!transaction.folder)
            return false;
        const Folder &folder = *transaction.folder;
        // A parent that names no stored journal makes a top-level journal; one that cannot be
        // read makes none.
        std::optional<RealmFolder> parent;
        if (folder.parentIdentifier && !folder.parentIdentifier->isEmpty()
            && !realm.records().readRealmFolder(*folder.parentIdentifier, parent))
            return false;
        // addFolder answers an optional, and only a value counts as success.
        return realm.records().addFolder(folder.identifier, folder.name, parent, folder.type).has_value();
    }
    case SaveTransactionType::DeleteFolder: {
        if (!transaction.identifier)
            return false;
        const std::optional<RealmFolder> folder = realm.records().realmFolder(*transaction.identifier);
        // A journal that is not stored, or that is special, fails the transaction without anything
        // being deleted.
        if (!folder || isSpecialFolderType(folder->type))
            return false;
        return realm.records().deleteFolder(*transaction.identifier);
    }
    case SaveTransactionType::RenameFolder: {
        if (!transaction.identifier || !transaction.newName)
            return false;
        const std::optional<RealmFolder> folder = realm.records().realmFolder(*transaction.identifier);
        // Unfiled may be renamed here even though it cannot be deleted or moved.
        if (!folder || folder->type == rawValue(FolderType::All) || folder->type == rawValue(FolderType::Smart)
            || folder->type == rawValue(FolderType::Trash))
            return false;
        return realm.records().renameFolder(*transaction.identifier, *transaction.newName);
    }
    case SaveTransactionType::AssignFolderToNewParent: {
        if (!transaction.identifier)
            return false;
        const std::optional<RealmFolder> folder = realm.records().realmFolder(*transaction.identifier);
        if (!folder || isSpecialFolderType(folder->type))
            return false;
        std::optional<QString> parent = transaction.identifier2;
        // An empty parent identifier means the top level, just like none.
        if (parent && parent->isEmpty())
            parent.reset();
        // A journal moved under a parent that is not stored would drop out of the tree.
        if (parent && !realm.records().realmFolder(*parent))
            return false;
        return realm.records().setFolderParent(*transaction.identifier, parent);
    }
    case SaveTransactionType::PutSetting:
        // putSetting takes the value before the key.
        return transaction.setting && realm.records().putSetting(transaction.setting->value, transaction.setting->key);
    case SaveTransactionType::AddTag:
        return transaction.tag
            && realm.records().addTag(transaction.tag->identifier, transaction.tag->name).has_value();
    case SaveTransactionType::DeleteTag: {
        if (!transaction.identifier)
            return false;
        // The tag's assignments are deleted whether or not the tag was, and the answer depends
        // only on deleteTag.
        const bool deleted = realm.records().deleteTag(*transaction.identifier);
        realm.records().deleteTagAssignments(*transaction.identifier);
        return deleted;
    }
    case SaveTransactionType::RenameTag:
        return transaction.identifier && transaction.newName
            && realm.records().renameTag(*transaction.identifier, *transaction.newName);
    case SaveTransactionType::CopyNotes: {
        if (!transaction.identifiers || !transaction.identifier || !acceptsEntriesInto(*transaction.identifier))
            return false;
        // Cleared so that running the transaction again starts from an empty list.
        transaction.uncopiedNotes.clear();
        std::optional<QList<RealmManager::NoteObjects>> copies
            = realm.bulkOperations().copyNotes(*transaction.identifiers, *transaction.identifier,
                &transaction.uncopiedNotes, transaction.changedCopySource);
        if (!copies)
            return false;
        // A copy's identifier is added to the returned list only after all of its objects have
        // been added. A failure stops the loop with the list partly filled.
        for (RealmManager::NoteObjects &copy : *copies) {
            if (!addNoteObjects(copy))
                return false;
            transaction.returnedNoteIdentifiers << copy.note.identifier;
        }
        return true;
    }
    case SaveTransactionType::MoveNotes: {
        if (!transaction.identifiers || !transaction.identifier || !acceptsEntriesInto(*transaction.identifier))
            return false;
        std::optional<QList<RealmNote>> moved
            = realm.bulkOperations().moveNotes(*transaction.identifiers, *transaction.identifier);
        if (!moved)
            return false;
        for (RealmNote &record : *moved) {
            // Each moved record is written back with add(record, true), the same call
            // applyUpdateNote uses for records that already exist.
            if (!realm.realm()->add(record, true))
                return false;
        }
        return true;
    }
    case SaveTransactionType::MoveFolderContents: {
        if (!transaction.identifier || !transaction.identifier2 || !acceptsEntriesInto(*transaction.identifier2))
            return false;
        const std::optional<QList<RealmNote>> moved
            = realm.bulkOperations().moveAllNotes(*transaction.identifier, *transaction.identifier2);
        if (!moved)
            return false;
        for (const RealmNote &record : *moved)
            transaction.returnedNoteIdentifiers << record.identifier;
        return true;
    }
    case SaveTransactionType::EmptyTrash: {
        // Read before emptying, because afterwards the trash holds none. A failed read stops the
        // transaction before anything is deleted.
        const std::optional<QStringList> emptied = realm.records().noteIdentifiers(HardcodedFolderIdentifiers::trash());
        if (!emptied)
            return false;
        transaction.returnedNoteIdentifiers = *emptied;
        return realm.bulkOperations().emptyTrash();
    }
    case SaveTransactionType::AddNote: {
        if (!transaction.note)
            return false;
        // When the request releases content, the entry gives up its content while its objects are
        // made.
        std::optional<RealmManager::NoteObjects> objects = m_releasesContent
            ? realm.noteWriter().makeNoteObjectsTakingContent(*transaction.note)
            : realm.noteWriter().makeNoteObjects(*transaction.note);
        // Recorded even if adding the objects fails below, so that a rollback can give the entry
        // its content back. keptPath stays empty until keepReleasedContents runs.
        if (objects && m_releasesContent)
            m_released.append({ &transaction, objects->content.identifier, QString() });
        // Short-circuits: the exchange identifier is recorded only after every object of the entry
        // has been added.
        return objects && addNoteObjects(*objects)
            && (!transaction.exchangeIdentifier
                || realm.importedQuickEntries().recordImportedQuickEntry(*transaction.exchangeIdentifier));
    }
    case SaveTransactionType::UpdateNote:
        return transaction.note && applyUpdateNote(*transaction.note);
    }
    // Reached only for a type outside the enum's fourteen cases.
    return false;
}

// Adds the content before the note, then the search text, attachments and tag assignments,
// stopping at the first failure.
bool SaveTransactionApplier::addNoteObjects(RealmManager::NoteObjects &objects)
{
    ObjectDatabase &database = *m_realm.realm();
    if (!database.add(objects.content) || !database.add(objects.note))
        return false;
    // A row number of 0 or less skips copying the searchable value.
    if (objects.searchTextFromRow > 0
        && !database.copyValue(objects.note, RealmNoteKeys::searchable, objects.searchTextFromRow))
        return false;
    for (RealmAttachment &attachment : objects.attachments) {
        if (!database.add(attachment))
            return false;
    }
    for (RealmTagAssignment &assignment : objects.tagAssignments) {
        if (!database.add(assignment))
            return false;
    }
    return true;
}

// Needs both a content record and a note record. These are written with add(..., true), and then
// attachments and tag assignments are added and removed in that order, stopping at the first
// failure.
bool SaveTransactionApplier::applyUpdateNote(const Note &note)
{
    RealmManager::NoteUpdate update = m_realm.noteWriter().updateNote(note);
    if (!update.content || !update.note)
        return false;
    ObjectDatabase &database = *m_realm.realm();
    if (!database.add(*update.content, true) || !database.add(*update.note, true))
        return false;
    for (RealmAttachment &attachment : update.attachmentsToAdd) {
        if (!database.add(attachment))
            return false;
    }
    for (const RealmAttachment &attachment : update.attachmentsToRemove) {
        if (!database.remove(attachment))
            return false;
    }
    for (RealmTagAssignment &assignment : update.tagAssignmentsToAdd) {
        if (!database.add(assignment))
            return false;
    }
    for (const RealmTagAssignment &assignment : update.tagAssignmentsToRemove) {
        if (!database.remove(assignment))
            return false;
    }
    return true;
}
