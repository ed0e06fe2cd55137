// SPDX-License-Identifier: MIT
#include "viewer/SourceOutlineModel.h"

#include "platform/Clock.h"
#include "platform/TextCollation.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmFolder.h"

#include <algorithm>
#include <utility>

namespace {

// A missing parent and an empty parent both mean top level, here and wherever a parent is
// compared.
bool isTopLevel(const std::optional<QString> &parentIdentifier)
{
    return !parentIdentifier || parentIdentifier->isEmpty();
}

}

SourceOutlineModel::SourceOutlineModel(NoteManager &store, QList<SortDescriptor> sortDescriptors, QObject *parent)
    : QAbstractItemModel(parent)
    , m_store(store)
    , m_sortDescriptors(std::move(sortDescriptors))
{ }

SourceOutlineModel::~SourceOutlineModel() = default;

// Rebuilds the whole tree from the store inside one model reset, so every index given out before
// becomes invalid.
void SourceOutlineModel::reload()
{
    // A failed read is no empty library: the journals shown stay.
    const std::optional<QList<Folder>> read = m_store.journals().allFolders();
    // The return comes before beginResetModel, so on a failed read the views see no change at all.
    if (!read)
        return;
    const QList<Folder> &folders = *read;
    beginResetModel();
    m_root.children.clear();
    m_nodes.clear();
    m_unread.clear();
    // The store's order is recorded separately, so the parent pass and the per-parent sorts follow
    // it whatever order m_nodes keeps.
    std::vector<Node *> inStoreOrder;
    inStoreOrder.reserve(folders.size());
    for (const Folder &folder : folders) {
        // Of duplicate identifiers, only the first in store order is kept.
        if (m_nodes.count(folder.identifier))
            continue;
        auto node = std::make_unique<Node>();
        node->folder = folder;
        inStoreOrder.push_back(node.get());
        m_nodes.emplace(folder.identifier, std::move(node));
    }
    for (Node *node : inStoreOrder) {
        // A parent that is not held gives null, and such a journal is held without a row until its
        // parent is added.
        Node *parent = parentNodeFor(node->folder.parentIdentifier);
        // A parent chain that leads back to the journal itself would make a loop: leave it out.
        if (parent && parent != &m_root && isWithin(parent, node))
            parent = nullptr;
        node->parent = parent;
        if (parent)
            parent->children.push_back(node);
    }
    // A stable sort keeps the store's order among journals that sort equal, as the store does.
    const auto before = [this](const Node *a, const Node *b) { return folderComesBefore(a->folder, b->folder); };
    // Each child list is sorted and then renumbered, because index() and indexOfNode depend on row
    // matching the position in the list.
    std::stable_sort(m_root.children.begin(), m_root.children.end(), before);
    renumber(&m_root);
    for (Node *node : inStoreOrder) {
        std::stable_sort(node->children.begin(), node->children.end(), before);
        renumber(node);
    }
    endResetModel();
}

// The icon names depend on the size, so a layout change makes the views ask for them again without
// resetting the model.
void SourceOutlineModel::setListSize(ListSize size)
{
    if (size == m_listSize)
        return;
    Q_EMIT layoutAboutToBeChanged();
    m_listSize = size;
    Q_EMIT layoutChanged();
}

bool SourceOutlineModel::folderComesBefore(const Folder &a, const Folder &b) const
{
    // Descriptors are tried in order and the first one that differs decides. Keys other than type
    // and name compare equal, and all-equal answers false, which keeps equal journals in their
    // existing order.
    for (const SortDescriptor &descriptor : m_sortDescriptors) {
        int order = 0;
        if (descriptor.key == RealmFolderKeys::type)
            order = rawValue(a.type) < rawValue(b.type) ? -1 : (rawValue(a.type) > rawValue(b.type) ? 1 : 0);
        else if (descriptor.key == RealmFolderKeys::name)
            order = TextCollation::compare(a.name, b.name);
        if (order != 0)
            return descriptor.ascending ? order < 0 : order > 0;
    }
    return false;
}

const Folder *SourceOutlineModel::folder(const QModelIndex &index) const
{
    Node *found = node(index);
    // The pointer refers to the node's own Folder and is good only until that node is deleted or
    // the model is reloaded.
    return found ? &found->folder : nullptr;
}

const Folder *SourceOutlineModel::heldFolder(const QString &identifier) const
{
    Node *found = heldNode(identifier);
    return found ? &found->folder : nullptr;
}

QList<Folder> SourceOutlineModel::heldFolders() const
{
    QList<Folder> folders;
    // This includes journals held without a row, such as those whose parent is not held.
    for (const auto &[identifier, node] : m_nodes)
        folders.append(node->folder);
    return folders;
}

QModelIndex SourceOutlineModel::indexOfFolder(const QString &identifier) const
{
    Node *found = heldNode(identifier);
    // A held journal whose parent chain does not reach the root has no index.
    return found && isShown(found) ? indexOfNode(found) : QModelIndex();
}

int SourceOutlineModel::siblingIndexOfFolder(
    const QString &identifier, const std::optional<QString> &parentIdentifier) const
{
    // A top-level parent maps to the root, so top-level journals are counted among the root's
    // rows.
    if (const Node *parent = parentNodeFor(parentIdentifier)) {
        const auto found = std::find_if(parent->children.begin(), parent->children.end(),
            [&](const Node *child) { return child->folder.identifier == identifier; });
        return found == parent->children.end() ? -1 : int(found - parent->children.begin());
    }
    // Journals whose parent is not held have no rows; they are ordered here the same way.
    std::vector<const Folder *> siblings;
    for (const auto &[key, node] : m_nodes) {
        const std::optional<QString> &parent = node->folder.parentIdentifier;
        // A missing parent and an empty parent are treated as the same parent when siblings are
        // gathered.
        if (isTopLevel(parent) ? isTopLevel(parentIdentifier) : parent == parentIdentifier)
            siblings.push_back(&node->folder);
    }
    std::stable_sort(siblings.begin(), siblings.end(),
        [this](const Folder *a, const Folder *b) { return folderComesBefore(*a, *b); });
    const auto found = std::find_if(
        siblings.begin(), siblings.end(), [&](const Folder *folder) { return folder->identifier == identifier; });
    // The answer is -1 when the journal is not among those siblings.
    return found == siblings.end() ? -1 : int(found - siblings.begin());
}

QString SourceOutlineModel::iconName(FolderType type, ListSize size)
{
    QString name;
    switch (type) {
    case FolderType::Trash:
        name = QStringLiteral("SourceTrash");
        break;
    case FolderType::Unfiled:
        name = QStringLiteral("SourceUnfiled");
        break;
    case FolderType::All:
        name = QStringLiteral("SourceAll");
        break;
    case FolderType::Smart:
    case FolderType::Regular:
        name = QStringLiteral("SourceFolder");
        break;
    }
    // Smart and regular journals share one artwork, and the size suffix picks its drawn size.
    return name + sidebarIconSizeSuffix(size);
}

void SourceOutlineModel::folderAdded(const QString &identifier)
{
    // A journal already held is refreshed in place rather than added twice.
    if (heldNode(identifier)) {
        folderUpdated(identifier);
        return;
    }
    std::optional<Folder> stored;
    // A false return is a failed read, which is retried later. A successful read with no folder
    // means the store does not have the journal, and it is left out.
    if (!m_store.journals().readFolder(identifier, stored)) {
        markUnread(identifier);
        return;
    }
    m_unread.remove(identifier);
    if (!stored)
        return;
    auto owned = std::make_unique<Node>();
    Node *added = owned.get();
    added->folder = *stored;
    m_nodes.emplace(identifier, std::move(owned));
    // Without a held parent the journal is held without a row, and the parent's own addition
    // adopts it later.
    if (Node *parent = parentNodeFor(added->folder.parentIdentifier))
        attach(added, parent, insertionRow(parent->children, added->folder));
    // Journals held earlier without rows that name this one as their parent are placed under it
    // now.
    adoptChildren(added);
}

void SourceOutlineModel::folderUpdated(const QString &identifier)
{
    Node *updated = heldNode(identifier);
    // An identifier that is neither held nor waiting to be read again is ignored.
    if (!updated) {
        // Its addition could not be read: it is read whole now.
        if (m_unread.contains(identifier))
            folderAdded(identifier);
        return;
    }
    std::optional<Folder> stored;
    if (!m_store.journals().readFolder(identifier, stored)) {
        markUnread(identifier);
        return;
    }
    m_unread.remove(identifier);
    if (!stored)
        return;

    Node *oldParent = updated->parent;
    // Only the name and the parent are taken from the store; the type and the identifier stay as
    // they were.
    updated->folder.name = stored->name;
    updated->folder.parentIdentifier = stored->parentIdentifier;
    Node *newParent = parentNodeFor(updated->folder.parentIdentifier);
    // A new parent inside the journal's own subtree would make a loop, so the journal loses its
    // row instead.
    if (newParent && newParent != &m_root && isWithin(newParent, updated))
        newParent = nullptr;

    const bool wasShown = oldParent && isShown(oldParent);
    const bool willShow = newParent && isShown(newParent);
    // With the same parent, others leaves the journal out, so insertionRow gives the row it will
    // have after it leaves. Views hear of the move only when the parent is shown.
    if (oldParent && oldParent == newParent) {
        std::vector<Node *> others = oldParent->children;
        others.erase(others.begin() + updated->row);
        const int oldRow = updated->row;
        const int newRow = insertionRow(others, updated->folder);
        if (newRow != oldRow) {
            const QModelIndex parentIndex = indexOfNode(oldParent);
            // Qt counts the destination before the row leaves, so a move down goes one further.
            if (wasShown)
                beginMoveRows(parentIndex, oldRow, oldRow, parentIndex, newRow > oldRow ? newRow + 1 : newRow);
            others.insert(others.begin() + newRow, updated);
            oldParent->children = std::move(others);
            renumber(oldParent);
            if (wasShown)
                endMoveRows();
        }
    } else if (wasShown && willShow) {
        // newParent's children do not contain the journal yet, so insertionRow there needs no
        // exclusion.
        std::vector<Node *> others = newParent->children;
        const int newRow = insertionRow(others, updated->folder);
        beginMoveRows(indexOfNode(oldParent), updated->row, updated->row, indexOfNode(newParent), newRow);
        oldParent->children.erase(oldParent->children.begin() + updated->row);
        renumber(oldParent);
        newParent->children.insert(newParent->children.begin() + newRow, updated);
        updated->parent = newParent;
        renumber(newParent);
        endMoveRows();
    } else {
        // The journal is removed and then inserted, and each step signals only under a shown
        // parent, so a subtree that becomes shown or hidden gets its rows added or removed.
        detach(updated);
        if (newParent)
            attach(updated, newParent, insertionRow(newParent->children, updated->folder));
    }

    // A rename or a move changes what the row displays, so views repaint it.
    if (isShown(updated)) {
        const QModelIndex row = indexOfNode(updated);
        Q_EMIT dataChanged(row, row);
    }
}

void SourceOutlineModel::folderDeleted(const QString &identifier)
{
    // A journal waiting to be read again is forgotten, so no retry brings it back.
    m_unread.remove(identifier);
    const auto found = m_nodes.find(identifier);
    if (found == m_nodes.end())
        return;
    Node *deleted = found->second.get();
    detach(deleted);
    // Its descendants stay held until their own deletion is announced, without rows.
    for (Node *child : deleted->children)
        child->parent = nullptr;
    deleted->children.clear();
    // Erasing the map entry destroys the node, after detach has already removed its row from any
    // view.
    m_nodes.erase(found);
}

QModelIndex SourceOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    Node *parentNode = parent.isValid() ? node(parent) : const_cast<Node *>(&m_root);
    if (!parentNode || row >= int(parentNode->children.size()))
        return {};
    // The internal pointer is the child node itself, and only column 0 exists.
    return createIndex(row, column, parentNode->children[size_t(row)]);
}

QModelIndex SourceOutlineModel::parent(const QModelIndex &index) const
{
    Node *child = node(index);
    // Top-level rows hang under the hidden root, so their parent is the invalid index.
    if (!child || !child->parent || child->parent == &m_root)
        return {};
    return indexOfNode(child->parent);
}

int SourceOutlineModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as the tree model convention requires.
    if (parent.column() > 0)
        return 0;
    const Node *parentNode = parent.isValid() ? node(parent) : &m_root;
    return parentNode ? int(parentNode->children.size()) : 0;
}

int SourceOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool SourceOutlineModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant SourceOutlineModel::data(const QModelIndex &index, int role) const
{
    const Node *shown = node(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return shown->folder.name;
    case FolderIdentifierRole:
        return shown->folder.identifier;
    case FolderTypeRole:
        return rawValue(shown->folder.type);
    case IconNameRole:
        return iconName(shown->folder.type, m_listSize);
    default:
        return {};
    }
}

Qt::ItemFlags SourceOutlineModel::flags(const QModelIndex &index) const
{
    const Node *shown = node(index);
    if (!shown)
        return Qt::NoItemFlags;
    // Every row can start a drag; the sidebar decides at each drop whether it is taken.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // All Journals, the Trash and smart journals keep their names.
    if (shown->folder.type == FolderType::Unfiled || shown->folder.type == FolderType::Regular)
        flags |= Qt::ItemIsEditable;
    return flags;
}

SourceOutlineModel::Node *SourceOutlineModel::node(const QModelIndex &index) const
{
    // An index from another model is rejected, so its internal pointer is never cast to a Node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node *>(index.internalPointer());
}

SourceOutlineModel::Node *SourceOutlineModel::heldNode(const QString &identifier) const
{
    const auto found = m_nodes.find(identifier);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

QModelIndex SourceOutlineModel::indexOfNode(Node *node) const
{
    if (!node || node == &m_root)
        return {};
    // The row must be current, which is why every change to a child list ends in renumber.
    return createIndex(node->row, 0, node);
}

SourceOutlineModel::Node *SourceOutlineModel::parentNodeFor(const std::optional<QString> &parentIdentifier) const
{
    if (isTopLevel(parentIdentifier))
        return const_cast<Node *>(&m_root);
    // The answer is null when the named parent is not held.
    return heldNode(*parentIdentifier);
}

bool SourceOutlineModel::isShown(const Node *node) const
{
    // Any node with a null parent on its chain, other than the root itself, is hidden, and so is
    // its whole subtree.
    while (node && node != &m_root)
        node = node->parent;
    return node == &m_root;
}

bool SourceOutlineModel::isWithin(const Node *node, const Node *ancestor)
{
    // The test counts the node itself, so isWithin(x, x) is true.
    for (; node; node = node->parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

int SourceOutlineModel::insertionRow(const std::vector<Node *> &children, const Folder &folder) const
{
    // upper_bound places the journal after every sibling that sorts equal to it, as the stable
    // sort in reload does. This requires children already in sorted order.
    const auto after = std::upper_bound(children.begin(), children.end(), folder,
        [this](const Folder &value, const Node *child) { return folderComesBefore(value, child->folder); });
    return int(after - children.begin());
}

void SourceOutlineModel::renumber(Node *parent)
{
    for (size_t row = 0; row < parent->children.size(); ++row)
        parent->children[row]->row = int(row);
}

// Takes the node out of its parent's children, removing its row when it is shown.
void SourceOutlineModel::detach(Node *node)
{
    Node *parent = node->parent;
    if (!parent)
        return;
    // beginRemoveRows must come before the erase, because Qt needs the row as it was.
    const bool shown = isShown(parent);
    if (shown)
        beginRemoveRows(indexOfNode(parent), node->row, node->row);
    parent->children.erase(parent->children.begin() + node->row);
    renumber(parent);
    // Clearing the parent hides the node's whole subtree from isShown.
    node->parent = nullptr;
    if (shown)
        endRemoveRows();
}

void SourceOutlineModel::attach(Node *node, Node *parent, int row)
{
    // The row must lie between 0 and the number of children; the sorted callers get it from
    // insertionRow.
    const bool shown = isShown(parent);
    if (shown)
        beginInsertRows(indexOfNode(parent), row, row);
    parent->children.insert(parent->children.begin() + row, node);
    node->parent = parent;
    renumber(parent);
    if (shown)
        endInsertRows();
}

void SourceOutlineModel::adoptChildren(Node *parent)
{
    std::vector<Node *> waiting;
    for (const auto &[identifier, node] : m_nodes) {
        // A damaged tree may name the parent's own ancestor as a child: that one stays where it is.
        if (!node->parent && node.get() != parent && node->folder.parentIdentifier == parent->folder.identifier
            && !isWithin(parent, node.get()))
            waiting.push_back(node.get());
    }
    for (Node *child : waiting)
        attach(child, parent, insertionRow(parent->children, child->folder));
}

void SourceOutlineModel::markUnread(const QString &identifier)
{
    m_unread.insert(identifier);
    // The timer is created only at the first failed read.
    if (!m_unreadRetryTimer) {
        m_unreadRetryTimer = new ClockTimer(this);
        m_unreadRetryTimer->setSingleShot(true);
        connect(m_unreadRetryTimer, &ClockTimer::timeout, this, &SourceOutlineModel::readUnreadFolders);
    }
    // A timer already running is not restarted, so a run of failures waits one interval from the
    // first of them.
    if (!m_unreadRetryTimer->isActive())
        m_unreadRetryTimer->start(unreadFolderRetryInterval);
}

void SourceOutlineModel::readUnreadFolders()
{
    // Those that fail again are marked again, and the timer with them.
    const QSet<QString> unread = std::exchange(m_unread, {});
    for (const QString &identifier : unread)
        folderAdded(identifier);
}
