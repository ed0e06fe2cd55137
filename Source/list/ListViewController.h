// SPDX-License-Identifier: MIT
#pragma once

#include "editor/TagViewControllerDelegate.h"
#include "list/InterfaceNote.h"
#include "list/ListGroupRows.h"
#include "list/ListSettingsViewControllerDelegate.h"
#include "list/ListTypes.h"
#include "shared/ListSize.h"
#include "store/TagAssignmentLog.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractItemView;
class QAction;
class QKeyEvent;
class QMimeData;
class ArrayController;
class EntryDragSource;
class ListChangeFeed;
class ListEntryCommands;
class ListHeaderView;
class ListRowLoader;
class ListSearchFilter;
class ListSelection;
class ListTableCellDelegate;
class ListTableView;
class ListViewControllerDelegate;
class NoteManager;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QThread;
class QToolButton;
class TagViewController;
struct Notification;

// The entry list: every entry of the library (with a tag filter, every entry carrying its tags) as
// InterfaceNote rows with one header row per month, narrowed to the host's journal, the favourites
// and the search words by the filter predicate of an ArrayController, sorted by one date. It loads
// its rows from the store only when it loads and when the tag filter changes; afterwards it follows
// the store's notifications. Main thread only.
class ListViewController : public QWidget, public ListSettingsViewControllerDelegate, public TagViewControllerDelegate
{
    Q_OBJECT
public:
    using GroupRowTuple = ListGroupRows::GroupRowTuple;
    struct Constants
    {
        static inline const QString groupRowIdentifier = InterfaceNote::groupRowIdentifier;
    };

    // The month headers' own work (see ListGroupRows).
    static GroupRowTuple groupRowTupleForDate(const QDateTime &date)
    {
        return ListGroupRows::groupRowTupleForDate(date);
    }
    static QDateTime endOfMonthForDate(const QDateTime &date) { return ListGroupRows::endOfMonthForDate(date); }
    static QString headerTextForGroupRow(const InterfaceNote &row) { return ListGroupRows::headerTextForGroupRow(row); }

    // The store is the program's NoteManager::shared() unless a test gives its own.
    explicit ListViewController(QWidget *parent = nullptr);
    explicit ListViewController(NoteManager &store, QWidget *parent = nullptr);
    ~ListViewController() override;

    // The store the list reads and its commands change.
    NoteManager &store() const { return m_store; }
    ListViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(ListViewControllerDelegate *delegate) { m_delegate = delegate; }
    const std::optional<QString> &representedFolderIdentifier() const { return m_representedFolderIdentifier; }
    void setRepresentedFolderIdentifier(const std::optional<QString> &identifier)
    {
        m_representedFolderIdentifier = identifier;
    }
    SortField selectedSortField() const { return m_selectedSortField; }
    SortDirection selectedSortDirection() const { return m_selectedSortDirection; }
    SearchField selectedSearchField() const;
    SearchType selectedSearchType() const;

    // Loading, sorting and the month groups.
    void viewDidLoad();
    // Loads every entry (or those carrying the tag filter's tags) from the store. firstLoad: the
    // content is empty and the groups and count wait for the host's first journal selection.
    void reloadDataSource(bool firstLoad);
    void setSortFieldDirection(SortField field, SortDirection direction);
    QList<GroupRowTuple> groupRowTuplesForRows(const QList<InterfaceNotePointer> &rows) const
    {
        return m_groupRows.groupRowTuplesForRows(rows);
    }
    void updateGroupRows() { m_groupRows.updateGroupRows(); }
    void updateNoteCount();

    // Selection and services for the host.
    QStringList selectedNoteIdentifiers() const;
    qint64 numberOfSelectedNotes() const;
    void selectNotesWithIdentifiersScrollSelectionToVisible(const QStringList &identifiers, bool scroll);
    void optimizeForBulkDatabaseJob();
    void deOptimizeForBulkDatabaseJob();
    void makeSearchFieldFirstResponder();
    bool isSearchFieldFirstResponder() const;
    // Find: the keyboard goes to the search field, its words selected. Does nothing while the list
    // is out of sight.
    void findAction();
    // The item of find (QKeySequence::Find), which works anywhere in the list's window; a menu of
    // that window may show it too ("findAction", validated by validateMenuItem).
    QAction *findMenuItem() const { return m_findAction; }
    void makeListViewFirstResponder();
    bool isListViewFirstResponder() const;
    // The journal list is shown (true) or hidden (false); the settings button keeps clear of the
    // window's controls while it is hidden.
    void adjustListSettingsButtonPosition(bool folderListVisible);
    void cleanupBeforeWindowCloses();

    // Filtering and search.
    void updateFilterPredicateForFolderWithIdentifier(const std::optional<QString> &identifier, bool clearSearchField);
    void updateSearchPredicateWithQuery(const QString &text);
    void updateFilterAction();
    void favoriteAction();
    // A search option item's tag: 0 All, 1 Title, 100 Basic, 101 Advanced.
    void updateFilterOptionsAction(qint64 tag);
    // Whether a search option item carries its check mark.
    bool isFilterOptionChecked(qint64 tag) const;
    // The search option items ("updateFilterOptionsAction", data the tag), added to a menu whose
    // owner sends them here; validateMenuItem sets their check marks.
    static QList<QAction *> addSearchOptionItems(QMenu *menu);
    // What the search field's context menu shows: its editing items and the search options.
    QMenu *makeSearchFieldContextMenu();
    void setSearchFieldSearchTypeSearchQuery(SearchField field, SearchType type, const QString &query);
    QString searchQuery() const;
    // The tag filter, edited in place by the tag popover, which then calls the method below.
    TagAssignmentLog &filterTagAssignmentLog();
    void tagViewControllerTagAssignmentsChanged();
    void tagViewControllerTagAssignmentsChanged(TagViewController *) override { tagViewControllerTagAssignmentsChanged(); }
    // The tag button's popover, in FilterList mode over the filter log.
    TagViewController *showTagFilter();
    // A tag deleted anywhere leaves the filter, which is applied again.
    void tagDeletedObserver(const Notification &notification);
    void listSettingsViewControllerChangeFolderListVisibility(bool visible);
    void listSettingsViewControllerChangeFolderListVisibility(ListSettingsViewController *, bool visible) override
    {
        listSettingsViewControllerChangeFolderListVisibility(visible);
    }
    // The settings button's popover, prepared with the list's sort and the journal list's visibility.
    ListSettingsViewController *showListSettings();
    void prepareListSettingsViewController(ListSettingsViewController &controller);

    // Entry commands. Each sends save requests; the store's notifications then update the rows.
    // A new entry: in the window's editor, or (with "CreateNotesInViewerWindow" off) in a window of
    // its own; the delegate makes either.
    void newNoteAction();
    // Opens the first of the rows in a window of its own; the table's double click sends the selection.
    void openNoteInOwnWindowAction(const QList<InterfaceNotePointer> &rows);
    // Moves the selected entries to the Trash, asking first unless "ShowNoteDeletionConfirmation" is off.
    void deleteAction();
    void moveSelectedNotesToFolderWithIdentifier(const QString &folderIdentifier);
    void copySelectedNotesToFolderWithIdentifier(const QString &folderIdentifier);
    void moveNotesWithIdentifiersToDestinationFolderIdentifier(
        const QStringList &noteIdentifiers, const QString &folderIdentifier);
    // The first listed entry (in list order) assigned to the date's day; none when no listed entry is.
    std::optional<QString> noteIdentifierOfNoteWithAssignedDate(const QDateTime &date);
    bool isNoteIdentifierInList(const QString &identifier);
    // The drag writer: the selected entries' identifiers, in list order, as a keyed archive under
    // the plural entry type alone. False for another table.
    bool tableViewWriteRowsWithIndexesToPasteboard(
        const QAbstractItemView *table, const QList<int> &rows, QMimeData *pasteboard) const;
    // Whether a command item that reaches the list is enabled (its object name is the action, its
    // data the tag); sets the search option items' check marks.
    bool validateMenuItem(QAction *item) const;
    // Larger jobs show a progress sheet.
    static constexpr qint64 MoveSheetThreshold = 1000;
    static constexpr qint64 CopySheetThreshold = 100;

    // Change feed.
    void notesAddedObserver(const Notification &notification);
    void notesUpdatedObserver(const Notification &notification);
    void notesDeletedObserver(const Notification &notification);
    // The system's time zone changed: the entries take the months of their dates in the new zone,
    // under headers of those months, and the rows show their days there; nothing is read again.
    void timeZoneDidChangeObserver();

    // Parts, for the host and tests.
    ArrayController &arrayController() const { return *m_arrayController; }
    QList<InterfaceNotePointer> dataSourceArray() const;
    QList<InterfaceNotePointer> arrangedObjects() const;
    qint64 groupRowCount() const { return m_groupRows.count(); }
    bool activeSearchInProgress() const;
    bool filterFavorites() const;
    ListSize listSize() const { return m_listSize; }
    int listSettingsButtonOffset() const;
    QLineEdit *searchTextField() const { return m_searchTextField; }
    QListView *tableView() const;
    QLabel *noteCountTextField() const { return m_noteCountTextField; }
    QToolButton *favoriteButton() const { return m_favoriteButton; }
    QToolButton *filterByTagButton() const { return m_filterByTagButton; }
    QToolButton *listSettingsButton() const { return m_listSettingsButton; }
    // Whether every entry row has its folded search text: false while the fields of an outline load
    // are still read on other threads.
    bool searchTextsFolded() const;
    bool isLoadingRemainingFields() const;
    // Whether some entries have no row yet: their outline is still read on another thread.
    bool isLoadingOutline() const;
    // A library with more entries than this loads its newest rows at once, then the outline of
    // every other entry and the rest of each row on other threads; a smaller one loads whole rows
    // at once. 5,000 unless set.
    static qint64 outlineLoadMinimum();
    static void setOutlineLoadMinimum(qint64 entries);
    // How many of the newest rows such a load reads at once. 1,000 unless set.
    static qint64 firstScreenRows();
    static void setFirstScreenRows(qint64 rows);

Q_SIGNALS:
    // What the window keeps of the list (the search options and words) changed.
    void restorableStateInvalidated();
    // The folded search texts of the last load are in place (every row has all its fields).
    void searchTextsFoldingFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUpEntryCommands();
    void moveNotesToFolderWithIdentifier(const QStringList &noteIdentifiers, const QString &folderIdentifier);
    void copyNotesToFolderWithIdentifier(const QStringList &noteIdentifiers, const QString &folderIdentifier);
    void runEntriesJob(const QStringList &noteIdentifiers, const QString &folderIdentifier, bool copy);
    void buildInterface();
    void applyListSize();
    void readListSize();
    // A key pressed in the search field; whether it was taken.
    bool searchFieldKeyPressed(const QKeyEvent &event);
    // Selects the first listed entry alone and gives the list the focus; nothing when none is listed.
    void moveToFirstResult();
    // What a screen reader reads for a row: the month of a header, else the summary and the date.
    QString accessibleTextOfRow(qsizetype row);
    // Some entries could not be read: an alert on the window says so once it shows, unless the
    // store found the library damaged (its own alert tells of that).
    void showReadFailure();
    void presentReadFailure();

    NoteManager &m_store;
    // The list's jobs, each handed the others it works with; made in this order.
    ListGroupRows m_groupRows { *this };
    std::unique_ptr<ListRowLoader> m_rowLoader;
    std::unique_ptr<ListSearchFilter> m_searchFilter;
    std::unique_ptr<ListChangeFeed> m_changeFeed;
    std::unique_ptr<ListEntryCommands> m_entryCommands;
    std::unique_ptr<ListSelection> m_selection; // made with the table
    ArrayController *m_arrayController = nullptr;
    ListHeaderView *m_headerView = nullptr;
    ListTableView *m_tableView = nullptr;
    // A child of the table, ended before the table goes: its filter on the viewport reads the table.
    QPointer<EntryDragSource> m_dragSource;
    ListTableCellDelegate *m_cellDelegate = nullptr;
    QLineEdit *m_searchTextField = nullptr;
    QToolButton *m_listSettingsButton = nullptr;
    QLabel *m_noteCountTextField = nullptr;
    QToolButton *m_filterByTagButton = nullptr;
    QToolButton *m_favoriteButton = nullptr;
    QAction *m_findAction = nullptr;

    ListSize m_listSize = ListSize::Medium;
    bool m_hasSortingBeenInitialized = false;
    bool m_viewLoaded = false;
    bool m_readFailureToShow = false;

    ListViewControllerDelegate *m_delegate = nullptr;
    std::optional<QString> m_representedFolderIdentifier;
    SortField m_selectedSortField = SortField::DateAssigned;
    SortDirection m_selectedSortDirection = SortDirection::Descending;
};
