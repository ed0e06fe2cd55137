// SPDX-License-Identifier: MIT
#pragma once

#include "store/ImportReport.h"

#include <QString>

struct LibraryState;
class RealmShare;

// Takes the quick entries that the helper left in the exchange store into the open library, each as
// a new entry in a save request of its own. An entry is deleted from the exchange store only once its
// own request has committed, so nothing is lost: an entry that does not open or cannot be saved
// stays for the next import. Each is imported once only: its exchange identifier is recorded in its
// save's transaction, and an entry met again (its deletion failed, or the program stopped before it)
// is only deleted. Callers hold the ImportLock for the pass, so that no two importers take the same
// entry.
namespace QuickEntryImport {

struct Batch
{
    int imported = 0;
    int notImported = 0; // entries that did not open, or whose save failed
    int sealedUnderEarlierPassword = 0; // entries that opened with an earlier password only
    qint64 lastRowId = 0; // the next batch starts after it
    bool finished = false; // nothing is left after lastRowId
    bool failed = false; // the exchange store or the library could not be read
};

// Imports the waiting entries stored after afterRowId for up to about budgetMSecs (at least one
// entry, when there is one).
Batch importBatch(LibraryState &library, RealmShare &share, qint64 afterRowId, qint64 budgetMSecs);

// A whole pass over the exchange store, whose lock the caller holds.
ImportReport runPass(LibraryState &library, RealmShare &share);
}
