// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ObjectDatabase.h"
#include "store/RealmManager.h"

#include <QSet>

#include <memory>
#include <optional>

namespace TestSupport {

// A data-access object whose reads of the kinds in a set shared with the test fail, as reads of a
// file that is busy fail: the database answers "database is locked" to every query of such a read,
// whichever part of the store runs it (RealmManager::setReadCheck).
class ReadFailingRealmManager : public RealmManager
{
public:
    // Kinds of read, by the query that makes them.
    enum class Read
    {
        Folder, // a journal by identifier
        FolderOfType, // the special journals
        ChildFolders, // the journals below one, or the top-level ones
        AllFolders,
        Note, // an entry by identifier
        AllNotes, // every entry, whole
        NotesWithIdentifiers,
        Content, // the text records of entries
        Attachments, // the attachment records of entries
        Attachment, // an attachment by identifier
        AllTags,
        Tag,
        TagAssignment,
        TagAssignments, // an entry's tags
        NoteIdentifiers, // the entries of a journal
        // The days with entries, read on the window's thread (a read on a worker has a connection of
        // its own, which does not fail).
        AssignedDates,
    };
    using Reads = std::shared_ptr<QSet<Read>>;

    ReadFailingRealmManager(Reads failing, const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath);

    // The kinds of read that a query makes.
    static QSet<Read> readsOf(const QueryDescription &query, ObjectDatabase::ReadKind kind);
    // The text a query's filter on the property compares with; none when it has no such filter.
    static std::optional<QString> filterText(const QueryDescription &query, const QString &property);

protected:
    // Whether the query fails: by default when it makes a read of a kind in the set. A test's
    // manager fails more by answering true for them too.
    virtual bool fails(const QueryDescription &query, ObjectDatabase::ReadKind kind) const;

private:
    Reads m_failing;
};

}
