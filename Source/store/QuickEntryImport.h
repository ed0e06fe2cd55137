// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class NoteManager;

// Takes the quick entries that the helper left in the exchange store into the open library, each as
// a new entry in a save request of its own. An entry is deleted from the exchange store only once its
// own request has committed, so nothing is lost: an entry that does not open or cannot be saved
// stays for the next import, and one whose deletion fails comes again (at least once, never lost).
namespace QuickEntryImport {

// Imports the entries sealed under password; the number of entries added.
int run(NoteManager &manager, const QString &password);

}
