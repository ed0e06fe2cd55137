// SPDX-License-Identifier: MIT
#pragma once

#include "store/Folder.h"
#include "store/Note.h"
#include "store/Setting.h"
#include "store/Tag.h"
#include "store/UncopiedNote.h"

#include <QString>
#include <QStringList>

#include <optional>

// The kinds of change a save request can ask for, with raw values 0 to 13.
enum class SaveTransactionType : qint64
{
    AddFolder = 0,
    DeleteFolder = 1,
    RenameFolder = 2,
    AssignFolderToNewParent = 3,
    CopyNotes = 4,
    MoveNotes = 5,
    MoveFolderContents = 6,
    EmptyTrash = 7,
    AddNote = 8,
    UpdateNote = 9,
    PutSetting = 10,
    AddTag = 11,
    DeleteTag = 12,
    RenameTag = 13,
};

constexpr qint64 rawValue(SaveTransactionType type)
{
    return qint64(type);
}

// The case with this raw value; none outside 0 to 13.
constexpr std::optional<SaveTransactionType> saveTransactionTypeFromRawValue(qint64 raw)
{
    if (raw < rawValue(SaveTransactionType::AddFolder) || raw > rawValue(SaveTransactionType::RenameTag))
        return std::nullopt;
    return SaveTransactionType(raw);
}

// One change of a save request: its kind, the operands that kind uses (the others stay none) and the
// results the execution writes back.
struct SaveTransaction
{
    explicit SaveTransaction(SaveTransactionType type)
        : type(type)
    { }

    SaveTransactionType type;
    std::optional<Folder> folder;
    std::optional<Note> note;
    std::optional<QString> identifier;
    std::optional<QString> identifier2;
    std::optional<QStringList> identifiers;
    bool executeSuccessful = false;
    QStringList returnedNoteIdentifiers;
    // CopyNotes: the entries left out because their files could not be read whole, or changed.
    QList<UncopiedNote> uncopiedNotes;
    ChangedCopySource changedCopySource = ChangedCopySource::LeftOut;
    std::optional<Setting> setting;
    std::optional<QString> newName;
    std::optional<Tag> tag;
    // AddNote of a quick entry: its exchange identifier, recorded with the entry (ImportedQuickEntry).
    std::optional<QString> exchangeIdentifier;

    bool operator==(const SaveTransaction &) const = default;
};
