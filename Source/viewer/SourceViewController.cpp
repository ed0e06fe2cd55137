// SPDX-License-Identifier: MIT
#include "viewer/SourceViewController.h"

#include "list/ListTypes.h"
#include "platform/KeyedArchive.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shell/UserDefaultsKeys.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/RealmFolder.h"
#include "store/SaveRequest.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceTableCellView.h"
#include "viewer/SourceViewControllerDelegate.h"

#include <QAbstractButton>
#include <QMimeData>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

SourceViewController::SourceViewController(QWidget *parent)
    : SourceViewController(NoteManager::shared(), parent)
{ }

SourceViewController::SourceViewController(NoteManager &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_listSize(storedListSize())
{
    viewDidLoad();
}

SourceViewController::~SourceViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_miniCalendarView->setDelegate(nullptr);
}

void SourceViewController::viewDidLoad()
{
    setObjectName(QStringLiteral("SourceViewController"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, StandardColors::gray13());
    setPalette(colours);

    m_sortDescriptors = {
        SortDescriptor { RealmFolderKeys::type, true, SortDescriptor::Comparison::Default },
        SortDescriptor { RealmFolderKeys::name, true, SortDescriptor::Comparison::LocalizedCaseInsensitive },
    };

    m_outlineView = new SourceOutlineView(this);
    m_cellView = new SourceTableCellView(m_outlineView);
    m_cellView->setListSize(m_listSize);
    m_model = new SourceOutlineModel(m_store, m_sortDescriptors, this);
    m_model->setListSize(m_listSize);
    m_model->reload();
    // Before the view's own handler, which would select a neighbour of a removed row.
    connect(
        m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SourceViewController::outlineRowsAboutToBeRemoved);
    m_outlineView->setItemDelegate(m_cellView);
    m_outlineView->setModel(m_model);
    connect(m_cellView, &SourceTableCellView::nameEditingEnded, this, &SourceViewController::controlTextDidEndEditing);
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &SourceViewController::outlineViewSelectionDidChange);
    connect(m_outlineView, &QTreeView::expanded, this, &SourceViewController::outlineViewItemDidExpandOrCollapse);
    connect(m_outlineView, &QTreeView::collapsed, this, &SourceViewController::outlineViewItemDidExpandOrCollapse);
    setUpDragAndDrop();

    m_miniCalendarView = new MiniCalendarView(this);
    m_miniCalendarView->setFixedHeight(int(std::ceil(MiniCalendarView::Constants::preferredHeight)) + 4);
    m_miniCalendarView->addNavigationButtonsForTarget(
        this, [this](QAbstractButton *button) { miniCalendarNavigationAction(button); });
    m_miniCalendarView->setDelegate(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_outlineView, 1);
    layout->addWidget(m_miniCalendarView);

    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == UserDefaultsKeys::UITextSize)
            textSizeChanged();
    });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto observe
        = [this, &center](const QString &name, void (SourceViewController::*handler)(const Notification &)) {
              center.addObserver(
                  this, name, [this, handler](const Notification &notification) { (this->*handler)(notification); });
          };
    observe(NoteManagerNotifications::folderAdded(), &SourceViewController::folderAddedObserver);
    observe(NoteManagerNotifications::folderUpdated(), &SourceViewController::folderUpdatedObserver);
    observe(NoteManagerNotifications::folderDeleted(), &SourceViewController::folderDeletedObserver);
    observe(NoteManagerNotifications::notesAdded(), &SourceViewController::notesAddedObserver);
    observe(NoteManagerNotifications::notesUpdated(), &SourceViewController::notesUpdatedObserver);
    observe(NoteManagerNotifications::notesDeleted(), &SourceViewController::notesDeletedObserver);
}

std::optional<QString> SourceViewController::selectedFolderIdentifier() const
{
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const Folder *folder = m_model->folder(rows.constLast());
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

void SourceViewController::selectFolderWithIdentifier(const QString &identifier)
{
    const QModelIndex index = findFolder(identifier);
    if (!index.isValid())
        return;
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent()) {
        if (!m_outlineView->isExpanded(ancestor))
            m_outlineView->expand(ancestor);
    }
    QItemSelectionModel *selection = m_outlineView->selectionModel();
    const auto flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    // Selecting the first row always reports a selection, also when it was selected already: the
    // host relies on it to show All Journals anew.
    if (index.row() == 0 && !index.parent().isValid()) {
        m_ignoreSelectionChangeWorkaround = true;
        const QModelIndex below = m_outlineView->indexBelow(index);
        if (below.isValid())
            selection->select(below, flags);
        else
            selection->clearSelection();
        m_ignoreSelectionChangeWorkaround = false;
    }
    selection->setCurrentIndex(index, flags);
    m_outlineView->scrollTo(index);
}

QStringList SourceViewController::expandedFolderIdentifiers() const
{
    QStringList expanded;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0, rows = m_model->rowCount(parent); row < rows; ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            if (m_outlineView->isExpanded(child))
                expanded.append(child.data(SourceOutlineModel::FolderIdentifierRole).toString());
            walk(child);
        }
    };
    walk(QModelIndex());
    return expanded;
}

void SourceViewController::restoreExpandedStateWithFolderIdentifiers(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        const QModelIndex index = findFolder(identifier);
        if (index.isValid())
            m_outlineView->expand(index);
    }
}

void SourceViewController::makeOutlineViewFirstResponder()
{
    m_outlineView->setFocus(Qt::OtherFocusReason);
}

bool SourceViewController::isOutlineViewFirstResponder() const
{
    const QWidget *top = window();
    return top && top->focusWidget() == m_outlineView;
}

bool SourceViewController::validateUserInterfaceItem(const QString &action) const
{
    if (action != QLatin1String("deleteAction"))
        return false;
    const std::optional<QString> selected = selectedFolderIdentifier();
    const Folder *folder = selected ? m_model->heldFolder(*selected) : nullptr;
    return folder && folder->type == FolderType::Regular;
}

MiniCalendarViewDelegate::NoteStatus SourceViewController::miniCalendarViewNoteStatusForDate(
    MiniCalendarView *, const QDateTime &date)
{
    const auto found = m_assignedDates.constFind(startOfDay(date));
    if (found == m_assignedDates.constEnd())
        return {};
    return { true, *found };
}

void SourceViewController::miniCalendarViewSelectNoteWithDateAssigned(MiniCalendarView *, const QDateTime &date)
{
    if (m_delegate)
        m_delegate->sourceViewControllerSelectNoteWithDateAssigned(this, date);
}

std::optional<QString> SourceViewController::folderIdentifierIn(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::folderIdentifier());
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void SourceViewController::folderAddedObserver(const Notification &notification)
{
    if (const std::optional<QString> identifier = folderIdentifierIn(notification))
        m_model->folderAdded(*identifier);
}

void SourceViewController::folderUpdatedObserver(const Notification &notification)
{
    if (const std::optional<QString> identifier = folderIdentifierIn(notification))
        m_model->folderUpdated(*identifier);
}

void SourceViewController::folderDeletedObserver(const Notification &notification)
{
    if (const std::optional<QString> identifier = folderIdentifierIn(notification))
        m_model->folderDeleted(*identifier);
}

void SourceViewController::notesAddedObserver(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers());
    if (value.typeId() != QMetaType::QStringList)
        return;
    // Only entries of the journal shown mark their day (for All Journals, every entry outside the
    // Trash), and a plain entry never hides a day's favourite.
    const std::optional<QString> shown = selectedFolderIdentifier();
    const bool showsAll = shown && m_store.isAllFolder(*shown);
    for (const QString &identifier : value.toStringList()) {
        const std::optional<Note> note = shown ? m_store.note(identifier) : std::nullopt;
        if (!note)
            continue;
        const bool belongs
            = showsAll ? !m_store.isTrashFolder(note->folderIdentifier) : note->folderIdentifier == *shown;
        if (!belongs)
            continue;
        bool &favorite = m_assignedDates[startOfDay(note->dateAssigned)];
        favorite = favorite || note->favorite;
    }
    m_miniCalendarView->update();
}

void SourceViewController::notesUpdatedObserver(const Notification &)
{
    recomputeAssignedDates();
    m_miniCalendarView->update();
}

void SourceViewController::notesDeletedObserver(const Notification &)
{
    recomputeAssignedDates();
    m_miniCalendarView->update();
}

void SourceViewController::controlTextDidEndEditing(const QModelIndex &index, const QString &text)
{
    const Folder *folder = m_model->folder(index);
    if (!folder || folder->type == FolderType::All || folder->type == FolderType::Smart
        || folder->type == FolderType::Trash)
        return;
    if (text == folder->name)
        return;
    const QString identifier = folder->identifier;
    SaveRequest request;
    request.renameFolder(identifier, text);
    // A refused rename shows the stored name again.
    if (!m_store.executeSaveRequest(request))
        m_model->folderUpdated(identifier);
}

void SourceViewController::miniCalendarNavigationAction(QAbstractButton *sender)
{
    const int months = sender && sender->property("tag").toInt() > 0 ? 1 : -1;
    const std::optional<QDateTime> moved = m_miniCalendarView->calendar().dateByAddingUnitValueToDate(
        Calendar::Month, months, m_miniCalendarView->date());
    if (!moved)
        return;
    m_miniCalendarView->setDate(*moved);
    m_miniCalendarView->update();
}

void SourceViewController::outlineViewSelectionDidChange()
{
    if (m_ignoreSelectionChangeWorkaround || !m_delegate)
        return;
    if (const std::optional<QString> selected = selectedFolderIdentifier()) {
        m_delegate->sourceViewControllerDidSelectFoldersWithIdentifiers(this, { *selected });
        m_assignedDates = m_store.assignedDates(*selected);
    } else {
        m_delegate->sourceViewControllerDidDeselectAll(this);
        m_assignedDates.clear();
    }
    m_miniCalendarView->update();
}

// A removed journal leaves the sidebar without a selection (the view would pick a neighbour).
void SourceViewController::outlineRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    const QModelIndex current = m_outlineView->selectionModel()->currentIndex();
    for (QModelIndex row = current; row.isValid(); row = row.parent()) {
        if (row.parent() == parent && row.row() >= first && row.row() <= last) {
            m_outlineView->selectionModel()->clear();
            return;
        }
    }
}

void SourceViewController::outlineViewItemDidExpandOrCollapse()
{
    if (m_delegate)
        m_delegate->sourceViewControllerExpandedItemStateInOutlineViewChanged(this);
}

void SourceViewController::textSizeChanged()
{
    m_listSize = storedListSize();
    m_cellView->setListSize(m_listSize);
    m_model->setListSize(m_listSize);
    m_outlineView->doItemsLayout();
    m_outlineView->viewport()->update();
}

void SourceViewController::recomputeAssignedDates()
{
    const std::optional<QString> selected = selectedFolderIdentifier();
    m_assignedDates = selected ? m_store.assignedDates(*selected) : QMap<QDateTime, bool>();
}

QModelIndex SourceViewController::findFolder(const QString &identifier) const
{
    return m_model->indexOfFolder(identifier);
}

// Drag and drop

void SourceViewController::setUpDragAndDrop()
{
    SourceOutlineView::DragAndDrop handlers;
    handlers.writeItems = [this](const QModelIndexList &rows, QMimeData *pasteboard) {
        QList<Folder> items;
        for (const QModelIndex &row : rows) {
            if (const Folder *folder = m_model->folder(row))
                items.append(*folder);
        }
        return outlineViewWriteItemsToPasteboard(m_outlineView, items, pasteboard);
    };
    handlers.validateDrop = [this](const QMimeData *info, const QModelIndex &item, int childIndex) {
        return outlineViewValidateDrop(m_outlineView, info, m_model->folder(item), childIndex);
    };
    handlers.acceptDrop = [this](const QMimeData *info, const QModelIndex &item, int childIndex) {
        return outlineViewAcceptDrop(m_outlineView, info, m_model->folder(item), childIndex);
    };
    m_outlineView->setDragAndDrop(std::move(handlers));
}

namespace {

enum class DragKind { None, Journals, Entries };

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

}

bool SourceViewController::outlineViewWriteItemsToPasteboard(
    const QAbstractItemView *outlineView, const QList<Folder> &items, QMimeData *pasteboard) const
{
    if (outlineView != m_outlineView || !pasteboard)
        return false;
    QStringList identifiers;
    for (const Folder &folder : items)
        identifiers.append(folder.identifier);
    pasteboard->setData(SourceViewUTI::folderIdentifier, KeyedArchive::archiveList(identifiers));
    return true;
}

Qt::DropAction SourceViewController::outlineViewValidateDrop(const QAbstractItemView *outlineView,
    const QMimeData *info, const Folder *proposedItem, int proposedChildIndex) const
{
    if (outlineView != m_outlineView)
        return Qt::IgnoreAction;
    const DragKind kind = dragKindOf(info);
    // Only a drop onto a journal's row is taken; between rows and on no row are refused.
    if (kind == DragKind::None || proposedChildIndex != -1 || !proposedItem)
        return Qt::IgnoreAction;

    if (kind == DragKind::Entries) {
        const FolderType type = proposedItem->type;
        return type == FolderType::All || type == FolderType::Smart ? Qt::IgnoreAction : Qt::MoveAction;
    }

    const std::optional<QStringList> dragged
        = KeyedArchive::unarchiveStringList(info->data(SourceViewUTI::folderIdentifier));
    if (!dragged || dragged->isEmpty())
        return Qt::IgnoreAction;
    // Never onto itself or one of its own descendants.
    const QSet<QString> draggedSet(dragged->cbegin(), dragged->cend());
    QSet<QString> visited;
    for (const Folder *walk = proposedItem; walk && !visited.contains(walk->identifier);
         walk = walk->parentIdentifier ? m_model->heldFolder(*walk->parentIdentifier) : nullptr) {
        if (draggedSet.contains(walk->identifier))
            return Qt::IgnoreAction;
        visited.insert(walk->identifier);
    }
    for (const QString &identifier : *dragged) {
        const Folder *folder = m_model->heldFolder(identifier);
        if (folder && folder->type != FolderType::Regular)
            return Qt::IgnoreAction;
    }
    return proposedItem->type == FolderType::Regular ? Qt::MoveAction : Qt::IgnoreAction;
}

bool SourceViewController::outlineViewAcceptDrop(
    const QAbstractItemView *outlineView, const QMimeData *info, const Folder *item, int childIndex)
{
    Q_UNUSED(childIndex);
    if (outlineView != m_outlineView || !item)
        return false;
    // The target may go away while the requests' notifications are handled.
    const QString target = item->identifier;
    switch (dragKindOf(info)) {
    case DragKind::Journals: {
        const std::optional<QStringList> dragged
            = KeyedArchive::unarchiveStringList(info->data(SourceViewUTI::folderIdentifier));
        if (!dragged)
            return false;
        // One request per journal; each "FolderUpdated" moves its row under the new parent. The
        // drop is taken only when the store moved at least one of them.
        bool moved = false;
        for (const QString &identifier : *dragged) {
            SaveRequest request;
            request.assignFolderToNewParent(identifier, target);
            moved = m_store.executeSaveRequest(request) || moved;
        }
        m_outlineView->viewport()->update();
        return moved;
    }
    case DragKind::Entries: {
        const QString type
            = info->hasFormat(ListViewUTI::noteIdentifiers) ? ListViewUTI::noteIdentifiers : ListViewUTI::noteIdentifier;
        const std::optional<QStringList> entries = KeyedArchive::unarchiveStringList(info->data(type));
        if (!entries)
            return false;
        if (m_delegate)
            m_delegate->sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(this, *entries, target);
        return true;
    }
    case DragKind::None:
        return false;
    }
    return false;
}
