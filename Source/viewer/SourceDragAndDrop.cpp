// SPDX-License-Identifier: MIT
#include "viewer/SourceDragAndDrop.h"

#include "list/ListTypes.h"
#include "platform/KeyedArchive.h"
#include "store/Folder.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"

#include <QMimeData>
#include <QSet>

#include <utility>

// The journal tree's model and view are held by reference and must outlive this object; the
// install handlers capture this.
SourceDragAndDrop::SourceDragAndDrop(
    NoteManager &store, SourceOutlineModel &model, SourceOutlineView &outlineView, MoveEntries moveEntries)
    : m_store(store)
    , m_model(model)
    , m_outlineView(outlineView)
    , m_moveEntries(std::move(moveEntries))
{ }

void SourceDragAndDrop::install()
{
    SourceOutlineView::DragAndDrop handlers;
    // Rows that map to no journal are skipped, so only real journals' identifiers are written.
    handlers.writeItems = [this](const QModelIndexList &rows, QMimeData *pasteboard) {
        QList<Folder> items;
        for (const QModelIndex &row : rows) {
            if (const Folder *folder = m_model.folder(row))
                items.append(*folder);
        }
        return writeItemsToPasteboard(&m_outlineView, items, pasteboard);
    };
    handlers.validateDrop = [this](const QMimeData *info, const QModelIndex &item, int childIndex) {
        // m_model.folder gives null for an invalid index, which is how a drop on no row arrives.
        return validateDrop(&m_outlineView, info, m_model.folder(item), childIndex);
    };
    handlers.acceptDrop = [this](const QMimeData *info, const QModelIndex &item, int childIndex) {
        return acceptDrop(&m_outlineView, info, m_model.folder(item), childIndex);
    };
    m_outlineView.setDragAndDrop(std::move(handlers));
}

namespace {

enum class DragKind { None, Journals, Entries };

// Journals are checked before entries, so a payload carrying both formats counts as a journal
// drag.
DragKind dragKindOf(const QMimeData *info)
{
    if (!info)
        return DragKind::None;
    const QStringList types = info->formats();
    if (types.contains(SourceViewController::SourceViewUTI::folderIdentifier))
        return DragKind::Journals;
    if (types.contains(ListViewUTI::noteIdentifiers) || types.contains(ListViewUTI::noteIdentifier))
        return DragKind::Entries;
    return DragKind::None;
}

// Journals dropped on no row or on All Journals go to the top level.
bool movesToTopLevel(const Folder *item)
{
    // A null item is a drop on no row.
    return !item || item->type == FolderType::All;
}

}

bool SourceDragAndDrop::writeItemsToPasteboard(
    const QAbstractItemView *outlineView, const QList<Folder> &items, QMimeData *pasteboard) const
{
    // An empty items list still writes an empty identifier list and answers true.
    if (outlineView != &m_outlineView || !pasteboard)
        return false;
    QStringList identifiers;
    for (const Folder &folder : items)
        identifiers.append(folder.identifier);
    pasteboard->setData(SourceViewController::SourceViewUTI::folderIdentifier, KeyedArchive::archiveList(identifiers));
    return true;
}

Qt::DropAction SourceDragAndDrop::validateDrop(const QAbstractItemView *outlineView,
    const QMimeData *info, const Folder *proposedItem, int proposedChildIndex) const
{
    if (outlineView != &m_outlineView)
        return Qt::IgnoreAction;
    const DragKind kind = dragKindOf(info);
    // Only a drop onto a journal's row is taken, and journals also on no row; between rows is refused.
    if (kind == DragKind::None || proposedChildIndex != -1 || (!proposedItem && kind != DragKind::Journals))
        return Qt::IgnoreAction;

    // Entries may go onto any journal row except All Journals and smart journals, and that
    // includes the Trash and Unfiled.
    if (kind == DragKind::Entries) {
        const FolderType type = proposedItem->type;
        return type == FolderType::All || type == FolderType::Smart ? Qt::IgnoreAction : Qt::MoveAction;
    }

    const std::optional<QStringList> dragged
        = KeyedArchive::unarchiveStringList(info->data(SourceViewController::SourceViewUTI::folderIdentifier));
    // A payload that does not unarchive, or an empty list, names nothing to move.
    if (!dragged || dragged->isEmpty())
        return Qt::IgnoreAction;
    // Never onto itself or one of its own descendants.
    const QSet<QString> draggedSet(dragged->cbegin(), dragged->cend());
    QSet<QString> visited;
    // The walk climbs from the target through held parents. visited stops it on a damaged tree
    // whose parents form a loop. Example: with A the parent of B and B the parent of C, dragging A
    // onto C meets A on the way up and is refused.
    for (const Folder *walk = proposedItem; walk && !visited.contains(walk->identifier);
         walk = walk->parentIdentifier ? m_model.heldFolder(*walk->parentIdentifier) : nullptr) {
        if (draggedSet.contains(walk->identifier))
            return Qt::IgnoreAction;
        visited.insert(walk->identifier);
    }
    bool nested = false;
    for (const QString &identifier : *dragged) {
        const Folder *folder = m_model.heldFolder(identifier);
        // Only regular journals move. Identifiers the model does not hold give null and pass this
        // check.
        if (folder && folder->type != FolderType::Regular)
            return Qt::IgnoreAction;
        // A missing parent and an empty parent both count as top level, so nested means at least
        // one dragged journal has a real parent.
        nested = nested || (folder && !folder->parentIdentifier.value_or(QString()).isEmpty());
    }
    // On no row or on All Journals a subjournal goes back to the top level.
    if (movesToTopLevel(proposedItem))
        return nested ? Qt::MoveAction : Qt::IgnoreAction;
    return proposedItem->type == FolderType::Regular ? Qt::MoveAction : Qt::IgnoreAction;
}

bool SourceDragAndDrop::acceptDrop(
    const QAbstractItemView *outlineView, const QMimeData *info, const Folder *item, int childIndex)
{
    // Drops between rows are already refused by validateDrop, so the index is not needed here.
    Q_UNUSED(childIndex);
    const DragKind kind = dragKindOf(info);
    if (outlineView != &m_outlineView || (!item && kind != DragKind::Journals))
        return false;
    // The target may go away while the requests' notifications are handled.
    const QString target = item ? item->identifier : QString();
    switch (kind) {
    case DragKind::Journals: {
        const std::optional<QStringList> dragged
            = KeyedArchive::unarchiveStringList(info->data(SourceViewController::SourceViewUTI::folderIdentifier));
        if (!dragged)
            return false;
        // One request per journal; each "FolderUpdated" moves its row under the new parent. The
        // drop is taken only when the store moved at least one of them.
        const std::optional<QString> parent = movesToTopLevel(item) ? std::nullopt : std::optional(target);
        bool moved = false;
        for (const QString &identifier : *dragged) {
            SaveRequest request;
            request.assignFolderToNewParent(identifier, parent);
            // The call comes before the ||, so every journal's request runs even after an earlier
            // one has succeeded.
            moved = m_store.executeSaveRequest(request) || moved;
        }
        // The viewport is repainted so the drop indicator left by the drag is cleared.
        m_outlineView.viewport()->update();
        return moved;
    }
    case DragKind::Entries: {
        // The plural format is preferred when both formats are present.
        const QString type
            = info->hasFormat(ListViewUTI::noteIdentifiers) ? ListViewUTI::noteIdentifiers : ListViewUTI::noteIdentifier;
        const std::optional<QStringList> entries = KeyedArchive::unarchiveStringList(info->data(type));
        if (!entries)
            return false;
        // Without a callback the drop is still reported as taken.
        if (m_moveEntries)
            m_moveEntries(*entries, target);
        return true;
    }
    case DragKind::None:
        return false;
    }
    return false;
}
