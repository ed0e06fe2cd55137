// SPDX-License-Identifier: MIT
#include "support/ReadFailingRealmManager.h"

#include "store/RealmAttachment.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
#include "store/RealmTag.h"
#include "store/RealmTagAssignment.h"

#include <sqlcipher/sqlite3.h>

namespace TestSupport {

namespace {

bool filtersOn(const QueryDescription &query, const QString &property, Predicate::Operator op)
{
    // Only the key and the operator are matched; the value compared with is ignored.
    for (const Predicate &predicate : query.predicates()) {
        if (predicate.key() == property && predicate.op() == op)
            return true;
    }
    return false;
}

// Only these properties are loaded.
bool loadsOnly(const QueryDescription &query, const QStringList &properties)
{
    // The sizes are compared first, then each property needs its own column. Together these make
    // the loaded set exactly the list, with no extra column.
    if (query.loadedProperties().size() != properties.size())
        return false;
    for (const QString &property : properties) {
        if (query.loadedColumn(property) < 0)
            return false;
    }
    return true;
}

// Every record of the class, whole.
bool readsEveryRecord(const QueryDescription &query, ObjectDatabase::ReadKind kind)
{
    // A whole-table read: no filter, no row-id range, no order and every column loaded. A count,
    // or a read of only some columns, does not qualify.
    return kind == ObjectDatabase::ReadKind::Records && query.predicates().isEmpty() && !query.rowIdRange()
        && !query.anyOrder() && query.loadedProperties().size() == query.schema()->properties().size();
}

}

// m_failing is the same set the test holds, so kinds added to it after the manager exists still
// take effect on later queries.
ReadFailingRealmManager::ReadFailingRealmManager(Reads failing, const SecureBytes &key, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
    : RealmManager(key, storePath, contentDirectoryPath, attachmentDirectoryPath)
    , m_failing(std::move(failing))
{
    // The check runs for each query. Returning an error makes that read fail as a busy file would,
    // and nullopt lets it go ahead. Because fails is virtual, a test's subclass decides through
    // this same check.
    setReadCheck([this](const QueryDescription &query, ObjectDatabase::ReadKind kind) -> std::optional<DatabaseError> {
        if (!fails(query, kind))
            return std::nullopt;
        return DatabaseError { SQLITE_BUSY, QStringLiteral("database is locked"), {} };
    });
}

bool ReadFailingRealmManager::fails(const QueryDescription &query, ObjectDatabase::ReadKind kind) const
{
    // A null set never fails. Otherwise one kind of the query found in the set is enough.
    return m_failing && m_failing->intersects(readsOf(query, kind));
}

QSet<ReadFailingRealmManager::Read> ReadFailingRealmManager::readsOf(
    const QueryDescription &query, ObjectDatabase::ReadKind kind)
{
    using Op = Predicate::Operator;
    // ChildFolders, NoteIdentifiers and AssignedDates only count record reads, so a count filtered
    // the same way does not make them.
    const bool records = kind == ObjectDatabase::ReadKind::Records;
    QSet<Read> reads;
    const auto add = [&reads](bool made, Read read) {
        if (made)
            reads.insert(read);
    };
    // The schema is compared by address with each record class. A schema not listed gives an empty
    // set, and its queries never fail.
    const RecordSchema *schema = query.schema();
    if (schema == &RealmFolder::recordClass()) {
        // One query can make several kinds. A folder query filtering on both identifier and type
        // with Equal yields both Folder and FolderOfType.
        add(filtersOn(query, RealmFolderKeys::identifier, Op::Equal), Read::Folder);
        add(filtersOn(query, RealmFolderKeys::type, Op::Equal), Read::FolderOfType);
        // Equal finds the journals below one parent. IsEmpty on the parent covers the top-level
        // journals.
        add(records
                && (filtersOn(query, RealmFolderKeys::parentIdentifier, Op::Equal)
                    || filtersOn(query, RealmFolderKeys::parentIdentifier, Op::IsEmpty)),
            Read::ChildFolders);
        add(readsEveryRecord(query, kind), Read::AllFolders);
    } else if (schema == &RealmNote::recordClass()) {
        add(filtersOn(query, RealmNoteKeys::identifier, Op::Equal), Read::Note);
        add(filtersOn(query, RealmNoteKeys::identifier, Op::In), Read::NotesWithIdentifiers);
        add(readsEveryRecord(query, kind), Read::AllNotes);
        // Identifiers only, filtered to one journal: the list of a journal's entries.
        add(records && filtersOn(query, RealmNoteKeys::folderIdentifier, Op::Equal)
                && loadsOnly(query, { RealmNoteKeys::identifier }),
            Read::NoteIdentifiers);
        // Any record read loading exactly these two columns counts, whatever its filters.
        add(records && loadsOnly(query, { RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite }), Read::AssignedDates);
    } else if (schema == &RealmContent::recordClass()) {
        // Equal covers one entry's text and In covers several at once; both count as the same
        // kind.
        add(filtersOn(query, RealmContentKeys::noteIdentifier, Op::Equal)
                || filtersOn(query, RealmContentKeys::noteIdentifier, Op::In),
            Read::Content);
    } else if (schema == &RealmAttachment::recordClass()) {
        add(filtersOn(query, RealmAttachmentKeys::noteIdentifier, Op::Equal)
                || filtersOn(query, RealmAttachmentKeys::noteIdentifier, Op::In),
            Read::Attachments);
        add(filtersOn(query, RealmAttachmentKeys::identifier, Op::Equal), Read::Attachment);
    } else if (schema == &RealmTag::recordClass()) {
        add(filtersOn(query, RealmTagKeys::identifier, Op::Equal), Read::Tag);
        add(readsEveryRecord(query, kind), Read::AllTags);
    } else if (schema == &RealmTagAssignment::recordClass()) {
        add(filtersOn(query, RealmTagAssignmentKeys::identifier, Op::Equal), Read::TagAssignment);
        add(filtersOn(query, RealmTagAssignmentKeys::noteIdentifier, Op::Equal), Read::TagAssignments);
    }
    return reads;
}

// Takes the first predicate on the property whose value is text. The operator is not checked, and
// predicates with values of other types are passed over.
std::optional<QString> ReadFailingRealmManager::filterText(const QueryDescription &query, const QString &property)
{
    for (const Predicate &predicate : query.predicates()) {
        if (predicate.key() == property && std::holds_alternative<QString>(predicate.value()))
            return std::get<QString>(predicate.value());
    }
    return std::nullopt;
}

}
