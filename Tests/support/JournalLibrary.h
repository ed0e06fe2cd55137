// SPDX-License-Identifier: MIT
#pragma once

#include "store/FolderType.h"
#include "store/NoteManager.h"
#include "support/MemoryKeychain.h"
#include "support/TemporaryDataHome.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

// A real, open journal library in a temporary data directory, for the views' tests and benchmarks.
// Entries are written straight as records in one write transaction (no content files), so tens of
// thousands take seconds; changes that views must hear of go through the facade's save requests.
class JournalLibrary
{
public:
    struct Entry
    {
        QString folderIdentifier;
        QString summary;
        QString searchable;
        QDateTime dateAssigned;
        bool favorite = false;
        QStringList tagIdentifiers;
        QDateTime dateCreated; // dateAssigned when invalid
        QDateTime dateEdited; // dateAssigned when invalid
    };

    // Over the given store (a test's subclass), else a plain one.
    explicit JournalLibrary(std::unique_ptr<NoteManager> store = nullptr);
    ~JournalLibrary();

    bool isOpen() const { return m_store && m_store->isConnected(); }
    NoteManager &store() { return *m_store; }

    QString addFolder(const QString &name, FolderType type = FolderType::Regular);
    QString addTag(const QString &name);
    // The entries' new identifiers, in order.
    QStringList addEntries(const QList<Entry> &entries);
    QString addEntry(const Entry &entry) { return addEntries({ entry }).first(); }
    // Removes every entry, tag and journal the tests made (straight as records, telling no one), so
    // one library can serve many tests; the built-in journals stay.
    void removeEverything();

private:
    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;
    // The library's password is kept in memory: the views under test never read the keychain, and the
    // benchmarks also run outside a test session, where the user's own keyring must stay untouched.
    MemoryKeychain m_keychain;
    std::unique_ptr<ScopedKeychain> m_scopedKeychain;
    std::unique_ptr<NoteManager> m_store;
};
