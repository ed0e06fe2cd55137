// SPDX-License-Identifier: MIT
#pragma once

#include "store/RealmManager.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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
    ~SaveTransactionApplier();
    SaveTransactionApplier(const SaveTransactionApplier &) = delete;
    SaveTransactionApplier &operator=(const SaveTransactionApplier &) = delete;

    // For a request that releases sealed content (SaveRequest::setReleasesSealedContent), inside the
    // write transaction before it ends: keeps the sealed content file of each entry that let go of
    // its content under a second name, which outlives a rollback; the applier removes them when it
    // goes. One that cannot be kept leaves its entry without content if the request rolls back.
    void keepReleasedContents();
    // After a rollback: gives each entry that let go of its content its content back, read from
    // what was kept. False when one could not be read or opened.
    bool restoreReleasedContents();

private:
    bool applySaveTransaction(SaveTransaction &transaction);
    bool addNoteObjects(RealmManager::NoteObjects &objects);
    bool applyUpdateNote(const Note &note);
    bool acceptsEntriesInto(const QString &folderIdentifier) const;

    RealmManager &m_realm;
    bool m_releasesContent = false;
    struct Released
    {
        SaveTransaction *transaction;
        QString contentIdentifier;
        QString keptPath; // empty until kept
    };
    QList<Released> m_released;
};
