// SPDX-License-Identifier: MIT
#include "store/SaveNotification.h"

#include "platform/NotificationCenter.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/SaveTransaction.h"

#include <QVariant>

// Maps the transaction's kind to one notification name and one user-info key with its value, then
// posts once on the default center with sender as the object. Only AddNote adds a second user-info
// entry.
void SaveNotification::post(const SaveTransaction &transaction, QObject *sender)
{
    QString name;
    QString key;
    QVariant value;
    QVariantMap addedNoteDay;
    // An absent identifier becomes an empty string, so the key is present in the user info even
    // then.
    const auto one = [](const std::optional<QString> &identifier) { return QVariant(identifier.value_or(QString())); };
    switch (transaction.type) {
    case SaveTransactionType::AddFolder:
        name = NoteManagerNotifications::folderAdded();
        key = NoteManagerUserInfoKeys::folderIdentifier();
        // Without a folder operand the value is an empty string.
        value = transaction.folder ? transaction.folder->identifier : QString();
        break;
    case SaveTransactionType::DeleteFolder:
        name = NoteManagerNotifications::folderDeleted();
        key = NoteManagerUserInfoKeys::folderIdentifier();
        value = one(transaction.identifier);
        break;
    // Renaming and reparenting a journal both post folderUpdated with the journal's identifier.
    case SaveTransactionType::RenameFolder:
    case SaveTransactionType::AssignFolderToNewParent:
        name = NoteManagerNotifications::folderUpdated();
        key = NoteManagerUserInfoKeys::folderIdentifier();
        value = one(transaction.identifier);
        break;
    case SaveTransactionType::CopyNotes:
        name = NoteManagerNotifications::notesAdded();
        key = NoteManagerUserInfoKeys::noteIdentifiers();
        // These are the identifiers of the new copies, which the applier collects during
        // execution, not the identifiers of the sources. The list is empty until the transaction
        // has run.
        value = transaction.returnedNoteIdentifiers;
        break;
    case SaveTransactionType::MoveNotes:
        name = NoteManagerNotifications::notesUpdated();
        key = NoteManagerUserInfoKeys::noteIdentifiers();
        // The requested identifiers, exactly as the builder stored them. The applier writes
        // nothing back for MoveNotes.
        value = transaction.identifiers.value_or(QStringList());
        break;
    case SaveTransactionType::MoveFolderContents:
        name = NoteManagerNotifications::notesUpdated();
        key = NoteManagerUserInfoKeys::noteIdentifiers();
        // The entries the applier actually moved out of the source journal.
        value = transaction.returnedNoteIdentifiers;
        break;
    case SaveTransactionType::EmptyTrash:
        name = NoteManagerNotifications::notesDeleted();
        key = NoteManagerUserInfoKeys::noteIdentifiers();
        // Read from the trash by the applier before it emptied it.
        value = transaction.returnedNoteIdentifiers;
        break;
    case SaveTransactionType::AddNote:
        name = NoteManagerNotifications::notesAdded();
        key = NoteManagerUserInfoKeys::noteIdentifiers();
        // Always a one-element list. Without a note it holds one empty string.
        value = QStringList { transaction.note ? transaction.note->identifier : QString() };
        if (transaction.note) {
            // Carries the new entry's journal, assigned date and favourite flag. Three keys means
            // the map is never empty once a note is present.
            addedNoteDay
                = QVariantMap { { NoteManagerUserInfoKeys::folderIdentifier(), transaction.note->folderIdentifier },
                      { NoteManagerUserInfoKeys::dateAssigned(), transaction.note->dateAssigned },
                      { NoteManagerUserInfoKeys::favorite(), transaction.note->favorite } };
        }
        break;
    case SaveTransactionType::UpdateNote:
        name = NoteManagerNotifications::notesUpdated();
        key = NoteManagerUserInfoKeys::noteIdentifiers();
        // Unlike AddNote, an update carries no day information.
        value = QStringList { transaction.note ? transaction.note->identifier : QString() };
        break;
    case SaveTransactionType::PutSetting:
        name = NoteManagerNotifications::settingPut();
        key = NoteManagerUserInfoKeys::settingKey();
        value = transaction.setting ? transaction.setting->key : QString();
        break;
    case SaveTransactionType::AddTag:
        name = NoteManagerNotifications::tagAdded();
        key = NoteManagerUserInfoKeys::tagIdentifier();
        value = transaction.tag ? transaction.tag->identifier : QString();
        break;
    case SaveTransactionType::DeleteTag:
        name = NoteManagerNotifications::tagDeleted();
        key = NoteManagerUserInfoKeys::tagIdentifier();
        value = one(transaction.identifier);
        break;
    case SaveTransactionType::RenameTag:
        name = NoteManagerNotifications::tagUpdated();
        key = NoteManagerUserInfoKeys::tagIdentifier();
        value = one(transaction.identifier);
        break;
    }
    // Holds the one key chosen above, plus addedNoteDay only for an AddNote whose note was
    // present.
    QVariantMap userInfo { { key, value } };
    if (!addedNoteDay.isEmpty())
        userInfo.insert(NoteManagerUserInfoKeys::addedNoteDay(), addedNoteDay);
    NotificationCenter::defaultCenter().post(name, sender, userInfo);
}
