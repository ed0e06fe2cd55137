// SPDX-License-Identifier: MIT
#include "store/SaveRequest.h"

#include <QtGlobal>

// Given as qint64 to match the index type of transaction().
qint64 SaveRequest::transactionCount() const
{
    return qint64(m_transactions.size());
}

SaveTransaction &SaveRequest::transaction(qint64 index)
{
    // With an empty request every index fails, and the message reads 0..-1.
    if (index < 0 || index >= transactionCount())
        qFatal("SaveRequest: transaction index %lld is outside 0..%lld", static_cast<long long>(index),
            static_cast<long long>(transactionCount() - 1));
    // The index is known to be non-negative here, so converting it to size_t keeps its value.
    return m_transactions[size_t(index)];
}

const SaveTransaction &SaveRequest::transaction(qint64 index) const
{
    // Reuses the checked non-const overload, which changes nothing.
    return const_cast<SaveRequest *>(this)->transaction(index);
}

// Returns the new element by reference. That reference holds only until the next append, because
// the vector may reallocate.
SaveTransaction &SaveRequest::append(SaveTransactionType type)
{
    return m_transactions.emplace_back(type);
}

// Shared by renameFolder and renameTag: identifier names the journal or tag, and newName its new
// name.
void SaveRequest::appendRename(SaveTransactionType type, const QString &identifier, const QString &newName)
{
    SaveTransaction &added = append(type);
    added.identifier = identifier;
    added.newName = newName;
}

// Shared by copyNotes and moveNotes: identifiers lists the entries, and identifier is the target
// journal.
void SaveRequest::appendNotesToFolder(
    SaveTransactionType type, const QStringList &noteIdentifiers, const QString &folderIdentifier)
{
    SaveTransaction &added = append(type);
    added.identifiers = noteIdentifiers;
    added.identifier = folderIdentifier;
}

void SaveRequest::addFolder(const Folder &folder)
{
    append(SaveTransactionType::AddFolder).folder = folder;
}

void SaveRequest::deleteFolder(const QString &identifier)
{
    append(SaveTransactionType::DeleteFolder).identifier = identifier;
}

void SaveRequest::renameFolder(const QString &identifier, const QString &newName)
{
    appendRename(SaveTransactionType::RenameFolder, identifier, newName);
}

void SaveRequest::assignFolderToNewParent(const QString &identifier, const std::optional<QString> &newParentIdentifier)
{
    SaveTransaction &added = append(SaveTransactionType::AssignFolderToNewParent);
    added.identifier = identifier;
    // None puts the journal at the top level. The applier treats an empty string the same way.
    added.identifier2 = newParentIdentifier;
}

void SaveRequest::copyNotes(
    const QStringList &noteIdentifiers, const QString &folderIdentifier, ChangedCopySource changed)
{
    appendNotesToFolder(SaveTransactionType::CopyNotes, noteIdentifiers, folderIdentifier);
    // back() is the transaction that appendNotesToFolder has just appended.
    m_transactions.back().changedCopySource = changed;
}

void SaveRequest::moveNotes(const QStringList &noteIdentifiers, const QString &folderIdentifier)
{
    appendNotesToFolder(SaveTransactionType::MoveNotes, noteIdentifiers, folderIdentifier);
}

void SaveRequest::moveFolderContents(const QString &sourceFolderIdentifier, const QString &targetFolderIdentifier)
{
    SaveTransaction &added = append(SaveTransactionType::MoveFolderContents);
    added.identifier = sourceFolderIdentifier;
    // identifier2 is the target journal, and the applier checks that it accepts entries.
    added.identifier2 = targetFolderIdentifier;
}

void SaveRequest::emptyTrash()
{
    // Has no operands. The applier finds the trash's entries itself when it runs.
    append(SaveTransactionType::EmptyTrash);
}

void SaveRequest::addNote(const Note &note)
{
    append(SaveTransactionType::AddNote).note = note;
}

void SaveRequest::addNote(Note &&note)
{
    // Moves the note into the transaction instead of copying it.
    append(SaveTransactionType::AddNote).note = std::move(note);
}

void SaveRequest::addImportedNote(const Note &note, const QString &exchangeIdentifier)
{
    SaveTransaction &added = append(SaveTransactionType::AddNote);
    added.note = note;
    // The applier records the exchange identifier only after the entry's objects have all been
    // added.
    added.exchangeIdentifier = exchangeIdentifier;
}

void SaveRequest::updateNote(const Note &note)
{
    append(SaveTransactionType::UpdateNote).note = note;
}

void SaveRequest::putSetting(const Setting &setting)
{
    append(SaveTransactionType::PutSetting).setting = setting;
}

void SaveRequest::addTag(const Tag &tag)
{
    append(SaveTransactionType::AddTag).tag = tag;
}

void SaveRequest::deleteTag(const QString &identifier)
{
    append(SaveTransactionType::DeleteTag).identifier = identifier;
}

void SaveRequest::renameTag(const QString &identifier, const QString &newName)
{
    appendRename(SaveTransactionType::RenameTag, identifier, newName);
}
