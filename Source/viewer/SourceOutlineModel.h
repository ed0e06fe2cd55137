// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SortDescriptor.h"
#include "shared/ListSize.h"
#include "store/Folder.h"

#include <QAbstractItemModel>
#include <QSet>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ClockTimer;
class NoteManager;

// The journal tree of the sidebar. It holds one Folder object per stored journal and keeps its own
// child lists, sorted by the sort descriptors; it reads the store only when it loads and in its
// change handlers, never to answer the view, and announces every change through Qt's begin/end calls.
// A journal whose parent is not held (a damaged record, or a descendant of a journal deleted before
// it) is held but not shown. A journal announced as added or changed whose record cannot be read is
// read again every unreadFolderRetryInterval until it can: it is never dropped for a failed read.
class SourceOutlineModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role
    {
        FolderIdentifierRole = Qt::UserRole + 1,
        FolderTypeRole, // the raw FolderType
        IconNameRole, // the journal icon's image name, e.g. "SourceUnfiled18x18"
    };

    SourceOutlineModel(NoteManager &store, QList<SortDescriptor> sortDescriptors, QObject *parent = nullptr);
    ~SourceOutlineModel() override;

    // Every journal of the store, read anew (a model reset).
    void reload();

    ListSize listSize() const { return m_listSize; }
    void setListSize(ListSize size);

    // Whether a comes before b among siblings: by the first descriptor that tells them apart ("type":
    // the raw values, "name": the program's name collation; other keys tell nothing).
    bool folderComesBefore(const Folder &a, const Folder &b) const;

    // The held journal of a shown row; null for the root and for other models' indexes.
    const Folder *folder(const QModelIndex &index) const;
    const Folder *heldFolder(const QString &identifier) const;
    QList<Folder> heldFolders() const;
    // The row of a held journal; invalid when it is not shown (its parent is not held).
    QModelIndex indexOfFolder(const QString &identifier) const;
    // The position of the journal among the held journals with that parent, in sibling order; -1 when
    // none of them has that identifier. An absent and an empty parent both mean the top level.
    int siblingIndexOfFolder(const QString &identifier, const std::optional<QString> &parentIdentifier) const;
    static QString iconName(FolderType type, ListSize size);

    // The store's journal changes, applied row by row.
    void folderAdded(const QString &identifier);
    void folderUpdated(const QString &identifier);
    void folderDeleted(const QString &identifier);
    static constexpr qint64 unreadFolderRetryInterval = 5000; // ms

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node
    {
        Folder folder;
        Node *parent = nullptr; // the root for a top-level journal, null while the parent is not held
        std::vector<Node *> children; // in sibling order
        int row = 0; // position in parent->children
    };

    Node *node(const QModelIndex &index) const;
    Node *heldNode(const QString &identifier) const;
    QModelIndex indexOfNode(Node *node) const;
    // The node that is the parent of a journal with that parent identifier; null when it is not held.
    Node *parentNodeFor(const std::optional<QString> &parentIdentifier) const;
    bool isShown(const Node *node) const;
    static bool isWithin(const Node *node, const Node *ancestor);
    // Where a node goes among children, after the siblings that sort equal to it.
    int insertionRow(const std::vector<Node *> &children, const Folder &folder) const;
    static void renumber(Node *parent);
    void detach(Node *node);
    void attach(Node *node, Node *parent, int row);
    // Held journals waiting for this parent (read before it) go below it.
    void adoptChildren(Node *parent);
    void markUnread(const QString &identifier);
    void readUnreadFolders();

    struct IdentifierHash
    {
        size_t operator()(const QString &identifier) const { return qHash(identifier); }
    };

    NoteManager &m_store;
    QList<SortDescriptor> m_sortDescriptors;
    ListSize m_listSize = ListSize::Medium;
    Node m_root;
    std::unordered_map<QString, std::unique_ptr<Node>, IdentifierHash> m_nodes;
    // Journals whose announced change could not be read yet.
    QSet<QString> m_unread;
    ClockTimer *m_unreadRetryTimer = nullptr;
};
