// SPDX-License-Identifier: MIT
#include "support/JournalLibrary.h"
#include "store/RealmManager.h"
#include "store/Tag.h"
#include "store/SaveRequest.h"
#include "platform/Predicate.h"
#include "platform/ObjectDatabase.h"

#include "support/StoreFolders.h"

#include "platform/WriteTransaction.h"
#include "store/IdentifierPrefixes.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
#include "store/RealmTag.h"
#include "store/RealmTagAssignment.h"

// Members are made in the order they are declared: the temporary data home and the in-memory
// keychain are in place before the store exists, and the store goes first when the object is
// destroyed.
JournalLibrary::JournalLibrary(std::unique_ptr<NoteManager> store)
    : m_dataHome(std::make_unique<TestSupport::TemporaryDataHome>())
    , m_scopedKeychain(std::make_unique<ScopedKeychain>(m_keychain))
    , m_store(store ? std::move(store) : std::make_unique<NoteManager>())
{
    // A failed library only warns; callers can check isOpen().
    if (!m_store->createDatabase(QStringLiteral("journal library password")))
        qWarning("JournalLibrary: no library could be made");
}

JournalLibrary::~JournalLibrary() = default;

QString JournalLibrary::addFolder(const QString &name, FolderType type)
{
    // The folder gets no parent.
    return TestSupport::addFolder(*m_store, name, std::nullopt, type);
}

QString JournalLibrary::addTag(const QString &name)
{
    const Tag tag = Tag::initWithNewIdentifier(name);
    SaveRequest request;
    request.addTag(tag);
    // The tag goes through the facade's save request; the result is empty when saving fails.
    return m_store->executeSaveRequest(request) ? tag.identifier : QString();
}

void JournalLibrary::removeEverything()
{
    // Records are removed straight from the database, so no view is told.
    ObjectDatabase &database = *m_store->realmManager()->realm();
    WriteTransaction transaction(database);
    // Tag assignments and contents go before the notes and tags they refer to. Only Regular and
    // Smart folders are removed, so folders of other types stay. && stops at the first negative
    // count, and any failure ends the process.
    const bool removed = database.remove(database.objects<RealmTagAssignment>()) >= 0
        && database.remove(database.objects<RealmContent>()) >= 0 && database.remove(database.objects<RealmNote>()) >= 0
        && database.remove(database.objects<RealmTag>()) >= 0
        && database.remove(database.objects<RealmFolder>().where(
               Predicate::equalInteger(RealmFolderKeys::type, qint64(FolderType::Regular))))
            >= 0
        && database.remove(database.objects<RealmFolder>().where(
               Predicate::equalInteger(RealmFolderKeys::type, qint64(FolderType::Smart))))
            >= 0;
    if (!removed || !transaction.commit())
        qFatal("JournalLibrary: cannot empty the library");
}

QStringList JournalLibrary::addEntries(const QList<Entry> &entries)
{
    QStringList identifiers;
    ObjectDatabase &database = *m_store->realmManager()->realm();
    // All the entries go in one transaction: they are all committed, or the process ends.
    WriteTransaction transaction(database);
    for (const Entry &entry : entries) {
        RealmNote note;
        note.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
        note.folderIdentifier = entry.folderIdentifier;
        note.summary = entry.summary;
        note.searchable = entry.searchable;
        note.dateAssigned = entry.dateAssigned;
        // An invalid creation or edit date falls back to dateAssigned.
        note.dateCreated = entry.dateCreated.isValid() ? entry.dateCreated : entry.dateAssigned;
        note.dateEdited = entry.dateEdited.isValid() ? entry.dateEdited : entry.dateAssigned;
        // Every entry gets the same time zone.
        note.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
        note.favorite = entry.favorite;
        // Each note gets an empty content record linked by the note's identifier; no content file
        // is written.
        RealmContent content;
        content.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
        content.noteIdentifier = note.identifier;
        if (!database.add(note) || !database.add(content))
            qFatal("JournalLibrary: cannot add an entry");
        for (const QString &tag : entry.tagIdentifiers) {
            // One assignment record for each tag identifier of the entry.
            RealmTagAssignment assignment;
            assignment.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment());
            assignment.tagIdentifier = tag;
            assignment.noteIdentifier = note.identifier;
            if (!database.add(assignment))
                qFatal("JournalLibrary: cannot assign a tag");
        }
        identifiers.append(note.identifier);
    }
    if (!transaction.commit())
        qFatal("JournalLibrary: cannot commit the entries");
    // The identifiers are in the order of the entries, and they are returned only after the
    // commit.
    return identifiers;
}
