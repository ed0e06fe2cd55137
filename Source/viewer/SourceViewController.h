// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CalendarEvent.h"
#include "platform/Notification.h"
#include "platform/SortDescriptor.h"
#include "shared/ListSize.h"
#include "store/Folder.h"
#include "viewer/MiniCalendarViewDelegate.h"
#include "viewer/SourceCalendarMarks.h"
#include "viewer/SourceTodayEvents.h"

#include <QDateTime>
#include <QMap>
#include <QWidget>

#include <memory>
#include <optional>

class CursorButton;
class EventCellView;
class EventStore;
class FadingScrollView;
class FlexibleBackgroundView;
class MiniCalendarView;
class QLabel;
class QTableWidget;
class VLWeather;
class QAbstractItemView;
class QMimeData;
class NoteManager;
class QAbstractButton;
class SourceDragAndDrop;
class SourceOutlineModel;
class SourceOutlineView;
class SourceTableCellView;
class SourceViewControllerDelegate;
class SourceWeatherStrip;

// The services the sidebar reads besides the store; each one left null is the program's shared one.
struct SourceViewServices
{
    VLWeather *weather = nullptr;
    EventStore *eventStore = nullptr;
};

// The journal sidebar, the left pane of a viewer window: today's weather, the journal tree, today's
// date and calendar events, and the month calendar that marks the days with entries of the
// selected journal. It follows the store's change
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
        static constexpr qreal eventEndRowHeight = SourceTodayEvents::eventEndRowHeight;
        static constexpr qreal eventRowHeight = SourceTodayEvents::eventRowHeight;
        static constexpr qreal eventTableMaximumHeight = SourceTodayEvents::eventTableMaximumHeight;
    };
    // Drag types.
    struct SourceViewUTI
    {
        static inline const QString folderIdentifier = QStringLiteral("com.vestrel.larkway.folder-identifier");
    };

    // The sidebar of the program's store, or of the one given (tests).
    explicit SourceViewController(QWidget *parent = nullptr);
    explicit SourceViewController(NoteManager &store, QWidget *parent = nullptr);
    using Services = SourceViewServices;
    SourceViewController(NoteManager &store, const Services &services, QWidget *parent = nullptr);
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

    // The Delete command: asks in a sheet, then deletes the selected journal of the user's own with
    // every journal below it, their entries going to the Trash.
    void deleteAction();
    // In one change of the library, moves the entries of the journal and of every journal below it
    // to the Trash and deletes those journals. A progress sheet counts the journals when more than
    // deletionSheetThreshold entries are concerned. When the store refuses the change, or the
    // journals below it cannot be read, nothing is moved or deleted: it tells the user and answers
    // false.
    bool deleteFolderWithIdentifier(const QString &identifier);
    static constexpr qint64 deletionSheetThreshold = 1000;

    // Whether a command that reaches the sidebar is enabled: only "deleteAction", with a journal of
    // the user's own selected.
    bool validateUserInterfaceItem(const QString &action) const;

    ListSize listSize() const { return m_listSize; }
    QList<SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    bool ignoreSelectionChangeWorkaround() const { return m_ignoreSelectionChangeWorkaround; }
    // Only tests call it: the marked days of the selected journal, the first moment of each day with
    // entries, true where one of them is a favourite; read at once when a read is under way or due.
    QMap<QDateTime, bool> assignedDates() const;

    SourceOutlineView *outlineView() const { return m_outlineView; }
    SourceOutlineModel *outlineModel() const { return m_model; }
    SourceTableCellView *cellView() const { return m_cellView; }
    MiniCalendarView *miniCalendarView() const { return m_miniCalendarView; }
    FlexibleBackgroundView *containerView() const { return m_containerView; }
    FadingScrollView *scrollView() const { return m_scrollView; }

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

    // Drag and drop on the journal tree (SourceDragAndDrop); entries dropped on a journal go to the
    // host to be moved there.
    bool outlineViewWriteItemsToPasteboard(
        const QAbstractItemView *outlineView, const QList<Folder> &items, QMimeData *pasteboard) const;
    // A drop on a journal row has child index -1; item is null for a drop on no row.
    Qt::DropAction outlineViewValidateDrop(const QAbstractItemView *outlineView, const QMimeData *info,
        const Folder *proposedItem, int proposedChildIndex) const;
    bool outlineViewAcceptDrop(
        const QAbstractItemView *outlineView, const QMimeData *info, const Folder *item, int childIndex);

    // The weather strip: the forecast icon, the day's figures and its summary, which is cut with "…" to
    // the room the figures button leaves (its width less 10). Any button asks for the weather popover
    // of today, anchored at the icon.
    void updateWeatherUI();
    void truncateWeatherButtonTitle();
    void openWeatherPopover();
    // The longest leading part of text that fits width together with a trailing "…"; the text itself
    // when it fits; "…" alone when nothing more fits, except that a single character is never cut.
    // Whole characters (grapheme clusters) only.
    static QString truncateStringToWidth(const QString &text, const QFont &font, qreal width);
    // "TODAY  |  MARCH 5" for the current day.
    void updateTodayLabel();
    std::optional<QString> weatherSummaryStr() const;
    FlexibleBackgroundView *weatherView() const;
    CursorButton *weatherImageButton() const;
    CursorButton *weather1Button() const;
    CursorButton *weather2Button() const;
    QLabel *todayLabel() const { return m_todayLabel; }

    // Today's events: read again when a calendar changes, at the start of each day, after a wake and
    // after a change of the clock or the time zone. The table grows with the events up to
    // eventTableMaximumHeight, and on into the room the journals leave empty, and then scrolls; it has
    // no rows and no height on a day without events.
    void updateEventUI();
    std::optional<QList<CalendarEvent>> events() const;
    int numberOfRowsInTableView() const;
    qreal tableViewHeightOfRow(int row) const;
    // The cell for a row: the reusable cell filled in, or a new one without it. The spacer rows above
    // and below the events get an empty one.
    EventCellView *tableViewViewForRow(int row, EventCellView *reusable = nullptr) const;
    bool tableViewShouldSelectRow(int row) const;
    QTableWidget *eventTableView() const;
    FadingScrollView *eventScrollView() const;
    // The height given to the events table.
    qreal eventTableHeight() const;
    // The gap between two event rows.
    static constexpr qreal eventIntercellSpacing = SourceTodayEvents::eventIntercellSpacing;

    // Whether a field may open to rename the journal of the row: only with its name read from the
    // store, which the field then shows. A name that cannot be read opens none, and the user is told.
    bool controlTextShouldBeginEditing(const QModelIndex &index);
    // A finished edit of a journal's name: saved when it differs from the stored name.
    void controlTextDidEndEditing(const QModelIndex &index, const QString &text);
    // The calendar's arrow buttons: tag 0 shows the previous month, tag 1 the next one.
    void miniCalendarNavigationAction(QAbstractButton *sender);
    // The selected journal's days could not be read at the last try: a notice says so above the
    // calendar, and they are read again every assignedDatesRetryInterval until they can be.
    bool assignedDatesUnreadable() const;
    QLabel *calendarNotice() const;
    static constexpr qint64 assignedDatesRetryInterval = SourceCalendarMarks::retryInterval;

protected:
    void changeEvent(QEvent *event) override;

private:
    void viewDidLoad();
    // A transparent scroller where the style's scroll bars always show, the style's own otherwise.
    void chooseScrollers();
    void setUpDragAndDrop();
    void outlineViewSelectionDidChange();
    void outlineViewItemDidExpandOrCollapse();
    void outlineRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void outlineRowsRemoved();
    void textSizeChanged();
    static std::optional<QString> folderIdentifierIn(const Notification &notification);
    QModelIndex findFolder(const QString &identifier) const;
    // The entries of the journals together; none when one of them could not be counted.
    std::optional<qint64> noteCount(const QStringList &journals) const;
    void reportFailedDeletion(const QString &name);
    void reportUnreadableName();

    NoteManager &m_store;
    Services m_services;
    EventStore &m_eventStore;
    ListSize m_listSize = ListSize::Medium;
    QList<SortDescriptor> m_sortDescriptors;
    bool m_ignoreSelectionChangeWorkaround = false;
    // The selected journal's row is being removed: the journal selected once it is gone.
    bool m_selectsAfterRemoval = false;
    std::optional<QString> m_selectionAfterRemoval;
    SourceViewControllerDelegate *m_delegate = nullptr;
    SourceOutlineModel *m_model = nullptr;
    SourceOutlineView *m_outlineView = nullptr;
    std::unique_ptr<SourceDragAndDrop> m_dragAndDrop;
    SourceTableCellView *m_cellView = nullptr;
    MiniCalendarView *m_miniCalendarView = nullptr;
    SourceCalendarMarks *m_marks = nullptr;

    SourceWeatherStrip *m_weatherStrip = nullptr;
    QLabel *m_todayLabel = nullptr;
    SourceTodayEvents *m_todayEvents = nullptr;
    FlexibleBackgroundView *m_containerView = nullptr;
    FadingScrollView *m_scrollView = nullptr;
};
