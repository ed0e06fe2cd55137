// SPDX-License-Identifier: MIT
#pragma once

#include "store/SaveTransaction.h"

#include <functional>
#include <memory>
#include <vector>

class PreparedSideFiles;

// An ordered list of changes to the journal database, executed by the store in one write
// transaction. The builders append one transaction each and check none of their arguments.
class SaveRequest
{
public:
    qint64 transactionCount() const;
    // The transaction at index, counted from 0 in the order of appending. An index outside
    // 0..transactionCount()-1 is a programming error: the program stops with a message.
    SaveTransaction &transaction(qint64 index);
    const SaveTransaction &transaction(qint64 index) const;

    void addFolder(const Folder &folder);
    void deleteFolder(const QString &identifier);
    void renameFolder(const QString &identifier, const QString &newName);
    // No new parent moves the journal to the top level.
    void assignFolderToNewParent(const QString &identifier, const std::optional<QString> &newParentIdentifier);
    void copyNotes(const QStringList &noteIdentifiers, const QString &folderIdentifier,
        ChangedCopySource changed = ChangedCopySource::LeftOut);
    void moveNotes(const QStringList &noteIdentifiers, const QString &folderIdentifier);
    void moveFolderContents(const QString &sourceFolderIdentifier, const QString &targetFolderIdentifier);
    void emptyTrash();
    void addNote(const Note &note);
    void addNote(Note &&note);
    // Adds the entry made from the quick entry with this exchange identifier; the request fails when
    // that quick entry was imported before.
    void addImportedNote(const Note &note, const QString &exchangeIdentifier);
    void updateNote(const Note &note);
    void putSetting(const Setting &setting);
    void addTag(const Tag &tag);
    void deleteTag(const QString &identifier);
    void renameTag(const QString &identifier, const QString &newName);

    // Applies one transaction: calls apply once, in the store's write transaction, and answers what it
    // answered. Lets a caller wrap each transaction of one request, e.g. in a progress of its own.
    using TransactionStep = std::function<bool(const SaveTransaction &transaction, const std::function<bool()> &apply)>;
    void setTransactionStep(TransactionStep step) { m_step = std::move(step); }
    const TransactionStep &transactionStep() const { return m_step; }

    // With true, each new entry gives up its content (convenienceContentData): it is sealed within
    // its own buffer and staged, so that a long text is held neither twice nor beside its database
    // record. The sealed file is kept under a second name until the request ends; when the request
    // rolls back, each entry gets its content back from it and the request can be executed again.
    // After a commit the new entries carry no content. The rare entry whose content cannot be sealed,
    // kept or read back again stays without it, and executing the request again then fails.
    void setReleasesSealedContent(bool releases) { m_releasesSealedContent = releases; }
    bool releasesSealedContent() const { return m_releasesSealedContent; }

    // Side files sealed and written ahead, off the main thread, that the request's entry changes
    // take instead of sealing the same bytes again: attachments, and the contents of new entries.
    void setPreparedSideFiles(std::shared_ptr<PreparedSideFiles> files) { m_preparedFiles = std::move(files); }
    const std::shared_ptr<PreparedSideFiles> &preparedSideFiles() const { return m_preparedFiles; }

private:
    SaveTransaction &append(SaveTransactionType type);
    void appendRename(SaveTransactionType type, const QString &identifier, const QString &newName);
    void appendNotesToFolder(
        SaveTransactionType type, const QStringList &noteIdentifiers, const QString &folderIdentifier);

    std::vector<SaveTransaction> m_transactions;
    TransactionStep m_step;
    std::shared_ptr<PreparedSideFiles> m_preparedFiles;
    bool m_releasesSealedContent = false;
};
