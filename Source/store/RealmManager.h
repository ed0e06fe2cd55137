// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ObjectDatabase.h"
#include "platform/RecordSortDescriptor.h"
#include "platform/SecureBytes.h"
#include "platform/SortDescriptor.h"
#include "store/FolderType.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
#include "store/RealmTag.h"
#include "store/RealmTagAssignment.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The data-access object over the one open journal database. It answers record queries and makes
// record changes; the changes (marked W) run inside the caller's write transaction, which this class
// never opens itself. No caching: every call is a fresh query. Records never leave the store: the
// facade turns them into value objects. Main thread only.
//
// A change whose write fails answers false (or none) like a change of an unknown record.
class RealmManager
{
public:
    RealmManager(const SecureBytes &encryptionKey, const QString &storePath, const QString &contentDirectoryPath,
                 const QString &attachmentDirectoryPath);
    virtual ~RealmManager();
    RealmManager(const RealmManager &) = delete;
    RealmManager &operator=(const RealmManager &) = delete;

    const QString &blobPassword() const { return m_blobPassword; }
    void setBlobPassword(const QString &password) { m_blobPassword = password; }

    // Opens the database file with the key and every record class. On failure prints
    // "Error connecting to database: <error>" on standard output and keeps the earlier handle.
    virtual bool connect();
    ObjectDatabase *realm() const { return m_realm.get(); }

    const QString &storePath() const { return m_storePath; }
    const QString &contentDirectoryPath() const { return m_contentDirectoryPath; }
    const QString &attachmentDirectoryPath() const { return m_attachmentDirectoryPath; }

    // Settings
    virtual std::optional<QString> setting(const QString &key) const;
    virtual bool putSetting(const QString &value, const QString &key); // W

    // Journals
    virtual QList<RealmFolder> allRealmFolders() const;
    virtual std::optional<RealmFolder> realmFolder(const QString &identifier) const;
    // The children of parent, or the top-level journals when there is none, in the order of the
    // descriptors and then in database order.
    virtual QList<RealmFolder> childRealmFolders(const std::optional<RealmFolder> &parent,
                                                 const QList<SortDescriptor> &descriptors) const;
    virtual QList<RealmFolder> rootRealmFolders(const QList<RecordSortDescriptor> &descriptors) const;
    virtual qint64 childFolderCount(const std::optional<RealmFolder> &parent) const;
    virtual qint64 rootFolderCount() const;
    // Every journal below the journal, depth first, parents before children, siblings in database
    // order. A damaged tree with a cycle lists each journal once.
    virtual QStringList descendantFolderIdentifiers(const QString &identifier) const;
    // W. None when the identifier is taken or the write fails.
    virtual std::optional<RealmFolder> addFolder(const QString &identifier, const QString &name,
                                                 const std::optional<RealmFolder> &parent, FolderType type);
    virtual bool deleteFolder(const QString &identifier);                       // W
    virtual bool renameFolder(const QString &identifier, const QString &name); // W
    // W. False when the journal is unknown, or the new parent is the journal itself or one of its
    // descendants (that would cut the journal off the tree). The parent's existence is not checked.
    virtual bool setFolderParent(const QString &identifier, const std::optional<QString> &parentIdentifier);
    virtual std::optional<RealmFolder> allRealmFolder() const;
    virtual std::optional<QString> allFolderIdentifier() const;
    virtual std::optional<RealmFolder> trashRealmFolder() const;
    virtual std::optional<QString> trashFolderIdentifier() const;
    virtual std::optional<RealmFolder> unfiledRealmFolder() const;
    virtual std::optional<QString> unfiledFolderIdentifier() const;
    static QList<RecordSortDescriptor> realmSortDescriptors(const QList<SortDescriptor> &descriptors);

    // Entries
    virtual qint64 noteCount(const QString &folderIdentifier) const;
    virtual QList<RealmNote> realmNotes(const QString &folderIdentifier) const;
    virtual QStringList noteIdentifiers(const QString &folderIdentifier) const;
    virtual QList<RealmNote> allRealmNotes() const;
    virtual std::optional<RealmNote> realmNote(const QString &identifier) const;
    virtual std::optional<RealmContent> realmContent(const QString &noteIdentifier) const;
    // The entries that carry every one of the tags, in database order; none for no tags.
    virtual QList<RealmNote> realmNotesWithTags(const QStringList &tagIdentifiers) const;
    // The start of each day (in the current time zone) that has an entry of the journal, or of any
    // journal but the Trash for the All journal, mapped to whether one of its entries is a favourite.
    virtual QMap<QDateTime, bool> assignedDates(const QString &folderIdentifier) const;

    // Tags
    virtual std::optional<RealmTag> addTag(const QString &identifier, const QString &name); // W
    virtual std::optional<RealmTag> realmTag(const QString &identifier) const;
    virtual bool deleteTag(const QString &identifier);                       // W, assignments stay
    virtual bool renameTag(const QString &identifier, const QString &name); // W
    virtual QList<RealmTag> allRealmTags() const;                            // by name
    virtual std::optional<RealmTagAssignment> realmTagAssignment(const QString &identifier) const;
    virtual QList<RealmTagAssignment> realmTagAssignments(const QString &noteIdentifier) const;
    virtual void deleteTagAssignments(const QString &tagIdentifier); // W

private:
    std::optional<RealmFolder> folderOfType(FolderType type) const;

    std::unique_ptr<ObjectDatabase> m_realm;
    SecureBytes m_encryptionKey;
    QString m_storePath;
    QString m_contentDirectoryPath;
    QString m_attachmentDirectoryPath;
    QString m_blobPassword;
};
