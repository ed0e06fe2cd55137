// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Notification.h"
#include "platform/SortDescriptor.h"
#include "store/Folder.h"
#include "viewer/ListSize.h"
#include "viewer/MiniCalendarViewDelegate.h"

#include <QDateTime>
#include <QMap>
#include <QWidget>

#include <optional>

class MiniCalendarView;
class QAbstractItemView;
class QMimeData;
class NoteManager;
class QAbstractButton;
class SourceOutlineModel;
class SourceOutlineView;
class SourceTableCellView;
class SourceViewControllerDelegate;

// The journal sidebar, the left pane of a viewer window: the journal tree and the month calendar
// that marks the days with entries of the selected journal. It follows the store's change
// notifications without reloading, renames journals in place, and reports to its host (the window)
// through SourceViewControllerDelegate; the host selects journals and restores the expanded ones
// through the calls below.
class SourceViewController : public QWidget, public MiniCalendarViewDelegate
{
    Q_OBJECT
public:
    struct Constants
    {
        // The today's-events table.
        static constexpr qreal eventEndRowHeight = 4.0;
        static constexpr qreal eventRowHeight = 17.0;
        static constexpr qreal eventTableMaximumHeight = 100.0;
    };
    // Drag types.
    struct SourceViewUTI
    {
        static inline const QString folderIdentifier = QStringLiteral("com.vestrel.larkway.folder-identifier");
    };

    // The sidebar of the program's store, or of the one given (tests).
    explicit SourceViewController(QWidget *parent = nullptr);
    explicit SourceViewController(NoteManager &store, QWidget *parent = nullptr);
    ~SourceViewController() override;

    // The host; not owned, held until it is replaced or cleared.
    SourceViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(SourceViewControllerDelegate *delegate) { m_delegate = delegate; }

    // Selection and expansion, for the host's commands and its saved window state.
    std::optional<QString> selectedFolderIdentifier() const;
    // Selects the journal alone, expanding its collapsed ancestors; nothing for an unknown journal.
    void selectFolderWithIdentifier(const QString &identifier);
    // The expanded journals, parents before their children.
    QStringList expandedFolderIdentifiers() const;
    void restoreExpandedStateWithFolderIdentifiers(const QStringList &identifiers);
    void makeOutlineViewFirstResponder();
    bool isOutlineViewFirstResponder() const;

    // Whether a command that reaches the sidebar is enabled: only "deleteAction", with a journal of
    // the user's own selected.
    bool validateUserInterfaceItem(const QString &action) const;

    ListSize listSize() const { return m_listSize; }
    QList<SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    bool ignoreSelectionChangeWorkaround() const { return m_ignoreSelectionChangeWorkaround; }
    // The marked days of the selected journal: the first moment of each day with entries, true where
    // one of them is a favourite.
    QMap<QDateTime, bool> assignedDates() const { return m_assignedDates; }

    SourceOutlineView *outlineView() const { return m_outlineView; }
    SourceOutlineModel *outlineModel() const { return m_model; }
    SourceTableCellView *cellView() const { return m_cellView; }
    MiniCalendarView *miniCalendarView() const { return m_miniCalendarView; }

    // The month calendar's questions.
    NoteStatus miniCalendarViewNoteStatusForDate(MiniCalendarView *view, const QDateTime &date) override;
    void miniCalendarViewSelectNoteWithDateAssigned(MiniCalendarView *view, const QDateTime &date) override;

    // The store's notifications.
    void folderAddedObserver(const Notification &notification);
    void folderUpdatedObserver(const Notification &notification);
    void folderDeletedObserver(const Notification &notification);
    void notesAddedObserver(const Notification &notification);
    void notesUpdatedObserver(const Notification &notification);
    void notesDeletedObserver(const Notification &notification);

    // Drag and drop on the journal tree. Journals dragged onto a user's journal become its
    // subjournals; entries dragged from the list onto a journal go to the host to be moved there.
    // Payloads are keyed archives of identifier lists. For another outline view the writer and the
    // acceptance answer false and the validation Qt::IgnoreAction.
    bool outlineViewWriteItemsToPasteboard(
        const QAbstractItemView *outlineView, const QList<Folder> &items, QMimeData *pasteboard) const;
    // A drop on a journal row has child index -1; item is null for a drop on no row.
    Qt::DropAction outlineViewValidateDrop(const QAbstractItemView *outlineView, const QMimeData *info,
        const Folder *proposedItem, int proposedChildIndex) const;
    bool outlineViewAcceptDrop(
        const QAbstractItemView *outlineView, const QMimeData *info, const Folder *item, int childIndex);

    // A finished edit of a journal's name: saved when it differs from the stored name.
    void controlTextDidEndEditing(const QModelIndex &index, const QString &text);
    // The calendar's arrow buttons: tag 0 shows the previous month, tag 1 the next one.
    void miniCalendarNavigationAction(QAbstractButton *sender);

private:
    void viewDidLoad();
    void setUpDragAndDrop();
    void outlineViewSelectionDidChange();
    void outlineViewItemDidExpandOrCollapse();
    void outlineRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void textSizeChanged();
    void recomputeAssignedDates();
    static std::optional<QString> folderIdentifierIn(const Notification &notification);
    QModelIndex findFolder(const QString &identifier) const;

    NoteManager &m_store;
    ListSize m_listSize = ListSize::Medium;
    QList<SortDescriptor> m_sortDescriptors;
    bool m_ignoreSelectionChangeWorkaround = false;
    QMap<QDateTime, bool> m_assignedDates;
    SourceViewControllerDelegate *m_delegate = nullptr;
    SourceOutlineModel *m_model = nullptr;
    SourceOutlineView *m_outlineView = nullptr;
    SourceTableCellView *m_cellView = nullptr;
    MiniCalendarView *m_miniCalendarView = nullptr;
};
