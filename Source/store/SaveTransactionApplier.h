// SPDX-License-Identifier: MIT
#pragma once

#include "store/RealmManager.h"

struct Note;
class SaveRequest;
struct SaveTransaction;

// Carries out a save request's transactions on the records of the open library, inside the write
// transaction that the caller holds; commits nothing itself.
class SaveTransactionApplier
{
public:
    explicit SaveTransactionApplier(RealmManager &realm);

    // Each transaction in order, through the request's step when it has one; marks each one's
    // success and stops at the first that fails.
    bool applySaveTransactions(SaveRequest &request);

private:
    bool applySaveTransaction(SaveTransaction &transaction);
    bool addNoteObjects(RealmManager::NoteObjects &objects);
    bool applyUpdateNote(const Note &note);
    bool acceptsEntriesInto(const QString &folderIdentifier) const;

    RealmManager &m_realm;
};
