// SPDX-License-Identifier: MIT
#include "editor/TagViewController.h"
#include "list/ListViewController.h"

#include "editor/StoreJob.h"
#include "library/StringExtensions.h"
#include "list/EntryDragSource.h"
#include "list/ListChangeFeed.h"
#include "list/ListEntryCommands.h"
#include "list/ListHeaderView.h"
#include "list/ListRowLoader.h"
#include "list/ListSearchFilter.h"
#include "list/ListSelection.h"
#include "list/ListSettingsViewController.h"
#include "list/ListTableCellDelegate.h"
#include "list/ListTableView.h"
#include "list/ListViewControllerDelegate.h"
#include "platform/ArrayController.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "platform/TextFolding.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/Popover.h"
#include "shared/StartOfDay.h"
#include "shared/ViewerTexts.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/SaveRequest.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// How far the settings button moves away from the leading edge while the journal list is hidden,
// clear of the window's own controls there.
constexpr int HiddenFolderListButtonOffset = 65;

}

ListViewController::ListViewController(QWidget *parent)
    : ListViewController(NoteManager::shared(), parent)
{
}

// The jobs are built in a chain: the loader gets the group rows, the search filter gets the
// loader, and the change feed gets both. So each job can rely on the ones built before it in this
// list.
ListViewController::ListViewController(NoteManager &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_rowLoader(std::make_unique<ListRowLoader>(*this, m_groupRows))
    , m_searchFilter(std::make_unique<ListSearchFilter>(*this, *m_rowLoader))
    , m_changeFeed(std::make_unique<ListChangeFeed>(*this, *m_searchFilter, *m_rowLoader))
    , m_entryCommands(std::make_unique<ListEntryCommands>(*this))
{
    setObjectName(QStringLiteral("ListViewController"));
    // The jobs tell the list what changed; the list answers for itself.
    connect(m_rowLoader.get(), &ListRowLoader::readFailureFound, this, [this] { showReadFailure(); });
    connect(m_rowLoader.get(), &ListRowLoader::remainingFieldsLoaded, this,
        &ListViewController::searchTextsFoldingFinished);
    connect(
        m_searchFilter.get(), &ListSearchFilter::searchChanged, this, &ListViewController::restorableStateInvalidated);
    // The list size is read before the interface exists, and it is applied only in viewDidLoad,
    // once the cell delegate and table that applyListSize writes to have been built.
    readListSize();
    buildInterface();
    viewDidLoad();
}

// The loader is cancelled and this object leaves the notification center before the members go, so
// no loader work or observer lambda capturing this runs on a half-destroyed controller.
ListViewController::~ListViewController()
{
    delete m_dragSource;
    m_rowLoader->cancel();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ListViewController::buildInterface()
{
    m_arrayController = new ArrayController(this);
    // Rows read only their own fields; a search tests them on several threads.
    m_arrayController->setFiltersConcurrently(true);
    // Month header rows are never selectable, so selection and keyboard moves pass over them.
    m_arrayController->setSelectableTest([](const KeyValueObject &object) {
        return !static_cast<const InterfaceNote &>(object).isGroupRow();
    });

    m_arrayController->setAccessibleTextProvider([this](qsizetype row) { return accessibleTextOfRow(row); });

    m_headerView = new ListHeaderView(this);
    m_searchTextField = m_headerView->searchTextField();
    // This needs m_searchTextField, taken from the header just above.
    m_searchFilter->showSearchFieldPlaceholder();
    m_favoriteButton = m_headerView->favoriteButton();
    m_filterByTagButton = m_headerView->filterByTagButton();
    m_listSettingsButton = m_headerView->listSettingsButton();
    m_noteCountTextField = m_headerView->noteCountTextField();

    m_tableView = new ListTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setAccessibleName(tr("Entries"));
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cellDelegate = new ListTableCellDelegate(m_tableView);
    m_tableView->setItemDelegate(m_cellDelegate);
    // The table lays out rows from these positions alone, so they must match the header rows'
    // places in the arranged order after every rearrangement.
    m_tableView->setShortRowsProvider([this] { return m_groupRows.groupRowPositions(); });
    // Rows are loaded in full only as they come into sight; the rest keep their outline.
    m_tableView->setRowsAboutToBePainted([this](int first, int last) { m_rowLoader->loadFieldsOfRows(first, last); });
    // The model is set last, after the delegate and both callbacks, so the first layout and paint
    // already use them.
    m_tableView->setModel(m_arrayController);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_headerView);
    layout->addWidget(m_tableView, 1);

    // A click on a month header leaves the selection as it is.
    m_tableView->viewport()->installEventFilter(this);
    // Return opens the selected entries; the search field's keys lead to its results.
    m_tableView->installEventFilter(this);
    m_searchTextField->installEventFilter(this);
    // The desktop's key for find: wherever the keyboard is in the window.
    m_findAction = new QAction(ViewerTexts::viewer("menu-bar.find-menu-item.title", "Find"), this);
    m_findAction->setObjectName(QStringLiteral("findAction"));
    m_findAction->setShortcut(QKeySequence::Find);
    m_findAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_findAction);
    connect(m_findAction, &QAction::triggered, this, [this] { findAction(); });

    connect(m_searchTextField, &QLineEdit::textEdited, this, [this] { updateFilterAction(); });
    m_searchTextField->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_searchTextField, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = makeSearchFieldContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_searchTextField->mapToGlobal(position));
    });
    connect(m_favoriteButton, &QToolButton::clicked, this, [this] { favoriteAction(); });
    // The selection is built last because it needs the finished table and the loader.
    m_selection = std::make_unique<ListSelection>(*this, *m_tableView, *m_rowLoader);
}

bool ListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Every key in the search field is offered to the search filter, whose answer decides whether
    // the field still sees it.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_searchTextField)
            return searchFieldKeyPressed(*key);
        // The keypad's Enter carries KeypadModifier, so that modifier alone still counts as plain;
        // Shift+Return and the like fall through to the table.
        const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
        // Return with nothing selected is not consumed, so the table handles it as usual.
        if (watched == m_tableView && plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && numberOfSelectedNotes() > 0) {
            openNoteInOwnWindowAction(m_selection->selectedRows());
            return true;
        }
    }
    // Presses, double clicks and releases over a header are swallowed, so the selection stays as
    // it is and doubleClicked never fires for a header. Clicks on empty space have an invalid
    // index and pass through.
    if (watched == m_tableView->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::MouseButtonRelease)) {
        const QModelIndex index = m_tableView->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (const KeyValueObject *object = index.isValid() ? m_arrayController->arrangedObjectAt(index.row()) : nullptr;
            object && static_cast<const InterfaceNote *>(object)->isGroupRow())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key was consumed. Only NotTaken lets the field handle it; the other
// answers may also move the focus or the selection first.
bool ListViewController::searchFieldKeyPressed(const QKeyEvent &event)
{
    switch (m_searchFilter->searchFieldKeyPressed(event)) {
    case ListSearchFilter::KeyAnswer::NotTaken:
        return false;
    case ListSearchFilter::KeyAnswer::Taken:
        break;
    case ListSearchFilter::KeyAnswer::ToFirstResult:
        moveToFirstResult();
        break;
    case ListSearchFilter::KeyAnswer::ToList:
        makeListViewFirstResponder();
        break;
    }
    return true;
}

void ListViewController::readListSize()
{
    // Medium unless a size's raw value is stored; a text or another number counts as nothing.
    const QVariant stored = UserDefaults::standard().value(UserDefaultsKeys::UITextSize);
    bool number = false;
    // A stored text is rejected before toLongLong, which would otherwise parse a text such as "1"
    // as a number. Example: the text "1" leaves number false, so the size is Medium; the number 7,
    // if no size has that raw value, also gives Medium.
    const qint64 size = stored.typeId() == QMetaType::QString ? -1 : stored.toLongLong(&number);
    m_listSize = (number ? listSizeFromRawValue(size) : std::nullopt).value_or(ListSize::Medium);
}

void ListViewController::applyListSize()
{
    m_cellDelegate->setListSize(m_listSize);
    // Entry rows take their height from the list size, while header rows keep one fixed height
    // whatever the size.
    m_tableView->setRowHeights(
        ListTableCellDelegate::rowHeightForListSize(m_listSize), ListTableCellDelegate::groupRowHeight);
    // The viewport is repainted so rows already in sight are drawn at the new size.
    m_tableView->viewport()->update();
}

QListView *ListViewController::tableView() const
{
    return m_tableView;
}

void ListViewController::viewDidLoad()
{
    // The guard lets this run only once, although it is public.
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    applyListSize();
    m_tableView->setDragDropMode(QAbstractItemView::DragOnly);
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    // A text size changed elsewhere is applied to the list straight away.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key != UserDefaultsKeys::UITextSize)
            return;
        readListSize();
        applyListSize();
    });
    // The sort is set before the first load so the rows arrive already ordered. On this first call
    // m_hasSortingBeenInitialized is still false, so the call is not skipped even if the stored
    // sort equals the default.
    setSortFieldDirection(m_selectedSortField, m_selectedSortDirection);
    reloadDataSource(true);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NoteManagerNotifications::notesAdded(),
        [this](const Notification &notification) { notesAddedObserver(notification); });
    center.addObserver(this, NoteManagerNotifications::notesUpdated(),
        [this](const Notification &notification) { notesUpdatedObserver(notification); });
    center.addObserver(this, NoteManagerNotifications::notesDeleted(),
        [this](const Notification &notification) { notesDeletedObserver(notification); });
    center.addObserver(this, NoteManagerNotifications::tagDeleted(),
        [this](const Notification &notification) { tagDeletedObserver(notification); });
    center.addObserver(this, SystemEventNotifications::TimeZoneDidChange,
        [this](const Notification &) { timeZoneDidChangeObserver(); });
    setUpEntryCommands();
}

void ListViewController::reloadDataSource(bool firstLoad)
{
    // Whether one journal is shown is passed as a callback, so the loader reads it when it calls
    // the function, not now.
    m_rowLoader->reloadDataSource(
        firstLoad, m_searchFilter->filterTagIdentifiers(), [this] { return m_searchFilter->singleJournalShown(); });
}

void ListViewController::updateNoteCount()
{
    // Header rows are not entries. Example: 12 arranged rows, 2 of them month headers, show as 10.
    const qint64 count = m_arrayController->arrangedObjects().size() - m_groupRows.count();
    // A search covers the rows whose texts are read so far, and any filter the rows read so far.
    const QString format = m_rowLoader->readFailed()
        ? localizedString(QStringLiteral("Viewer"), QStringLiteral("entry-count.incomplete.label"),
            QStringLiteral("%ld entry(s) \u2014 not every entry could be read"))
        : m_rowLoader->countsRowsSoFar()
        ? localizedString(QStringLiteral("Viewer"), QStringLiteral("entry-count.loading.label"),
            QStringLiteral("%ld entry(s) so far\u2026"))
        : localizedString(QStringLiteral("Viewer"), QStringLiteral("entry-count.label"), QStringLiteral("%ld entry(s)"));
    m_noteCountTextField->setText(StringExtensions::fillFormat(format, { qint64(count) }));
}

// A damaged store is left to its own alert. Otherwise the flag is kept, so a failure found while
// hidden is shown by showEvent when the list appears.
void ListViewController::showReadFailure()
{
    if (m_store.isDamaged())
        return;
    m_readFailureToShow = true;
    if (isVisible())
        QTimer::singleShot(0, this, [this] { presentReadFailure(); });
}

void ListViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_readFailureToShow)
        QTimer::singleShot(0, this, [this] { presentReadFailure(); });
}

void ListViewController::presentReadFailure()
{
    // Not when a later load read everything, nor twice, nor when the damage alert tells of it.
    if (!std::exchange(m_readFailureToShow, false) || !m_rowLoader->readFailed() || m_store.isDamaged())
        return;
    Alert alert;
    alert.setMessageText(localizedString(QStringLiteral("Viewer"), QStringLiteral("entries-unreadable-alert.message"),
        QStringLiteral("Not every entry of your journal library could be read.")));
    alert.setInformativeText(localizedString(QStringLiteral("Viewer"),
        QStringLiteral("entries-unreadable-alert.information"),
        QStringLiteral("The list shows only the entries that could be read, and a search finds only those. Nothing "
                       "has been changed; quit and open the program again to read the library anew.")));
    // The alert is attached as a sheet to the list's window.
    alert.beginSheetModal(window(), {});
}

void ListViewController::setSortFieldDirection(SortField field, SortDirection direction)
{
    // Outline rows have no creation and edit dates yet, and the oldest come last.
    if (field != SortField::DateAssigned)
        m_rowLoader->finishLoadingRemainingFields();
    else if (direction == SortDirection::Ascending)
        m_rowLoader->finishLoadingOutline();
    const bool wasInitialized = m_hasSortingBeenInitialized;
    // An unchanged sort is skipped only once sorting has been set up, so the first call always
    // installs the descriptors.
    if (field == m_selectedSortField && direction == m_selectedSortDirection && wasInitialized)
        return;
    m_selectedSortField = field;
    m_selectedSortDirection = direction;
    m_hasSortingBeenInitialized = true;
    const bool ascending = direction == SortDirection::Ascending;
    if (field == SortField::DateAssigned) {
        // Each month header heads its month's entries in both directions: rows order by month
        // first, the header first within its month, then by the date itself.
        m_arrayController->setSortDescriptors({ { QStringLiteral("groupRowMonthIndex"), ascending },
            { QStringLiteral("isGroupRow"), false }, { sortKeyForField(field), ascending } });
    } else {
        m_arrayController->setSortDescriptors({ { sortKeyForField(field), ascending } });
    }
    // On the first call the group rows and count are left to the first load that follows.
    if (wasInitialized) {
        updateGroupRows();
        updateNoteCount();
    }
    Q_EMIT restorableStateInvalidated();
}

// The headers are regrouped by month in the new zone, and the viewport is repainted in any case,
// because shown dates depend on the zone.
void ListViewController::timeZoneDidChangeObserver()
{
    m_groupRows.followTimeZone();
    // Until the host's first journal selection the groups and the count wait.
    if (m_arrayController->filterPredicate()) {
        updateGroupRows();
        updateNoteCount();
    }
    m_tableView->viewport()->update();
}

QList<InterfaceNotePointer> ListViewController::dataSourceArray() const
{
    QList<InterfaceNotePointer> rows;
    // Wraps each object of the controller's content as a row pointer, in content order.
    for (const ArrayController::Object &object : m_arrayController->content())
        rows.append(InterfaceNote::pointerOf(object));
    return rows;
}

QList<InterfaceNotePointer> ListViewController::arrangedObjects() const
{
    QList<InterfaceNotePointer> rows;
    // Same as above for the arranged objects, in shown order and including month header rows.
    for (const ArrayController::Object &object : m_arrayController->arrangedObjects())
        rows.append(InterfaceNote::pointerOf(object));
    return rows;
}

// Selection and host services

QStringList ListViewController::selectedNoteIdentifiers() const
{
    return m_selection->selectedNoteIdentifiers();
}

qint64 ListViewController::numberOfSelectedNotes() const
{
    return m_selection->numberOfSelectedNotes();
}

void ListViewController::selectNotesWithIdentifiersScrollSelectionToVisible(const QStringList &identifiers, bool scroll)
{
    m_selection->selectNotesWithIdentifiersScrollSelectionToVisible(identifiers, scroll);
}

void ListViewController::optimizeForBulkDatabaseJob()
{
    // While a bulk job runs, changes are not rearranged one by one.
    m_arrayController->setAutomaticallyRearrangesObjects(false);
}

void ListViewController::deOptimizeForBulkDatabaseJob()
{
    m_arrayController->setAutomaticallyRearrangesObjects(true);
    // Rearranging is turned back on, and one pass places everything changed while it was off.
    m_arrayController->rearrangeObjects();
}

void ListViewController::makeSearchFieldFirstResponder()
{
    m_searchTextField->setFocus(Qt::OtherFocusReason);
}

void ListViewController::findAction()
{
    // Not while the window's content is covered (it is then out of sight).
    if (!isVisible())
        return;
    // The whole query is selected, so typing replaces it.
    m_searchTextField->setFocus(Qt::ShortcutFocusReason);
    m_searchTextField->selectAll();
}

void ListViewController::moveToFirstResult()
{
    // The first entry in shown order, passing over headers. With no entries nothing is selected
    // and the focus stays where it is.
    for (const ArrayController::Object &object : m_arrayController->arrangedObjects()) {
        const InterfaceNote *row = InterfaceNote::of(object);
        if (row->isGroupRow())
            continue;
        selectNotesWithIdentifiersScrollSelectionToVisible({ row->identifier() }, true);
        m_tableView->setFocus(Qt::OtherFocusReason);
        return;
    }
}

bool ListViewController::isSearchFieldFirstResponder() const
{
    // Compares with the window's focus widget, so this is false while the focus is in another
    // window or nowhere.
    return window()->focusWidget() == m_searchTextField;
}

void ListViewController::makeListViewFirstResponder()
{
    m_tableView->setFocus(Qt::OtherFocusReason);
}

bool ListViewController::isListViewFirstResponder() const
{
    const QWidget *focus = window()->focusWidget();
    // The table's viewport can hold the focus itself, so it counts as the list too.
    return focus == m_tableView || focus == m_tableView->viewport();
}

void ListViewController::adjustListSettingsButtonPosition(bool folderListVisible)
{
    // Set from the state itself, not moved by a step, so calls need not alternate.
    m_headerView->setListSettingsButtonOffset(folderListVisible ? 0 : HiddenFolderListButtonOffset);
}

int ListViewController::listSettingsButtonOffset() const
{
    return m_headerView->listSettingsButtonOffset();
}

void ListViewController::cleanupBeforeWindowCloses()
{
}

// Filtering and search

void ListViewController::updateFilterPredicateForFolderWithIdentifier(
    const std::optional<QString> &identifier, bool clearSearchField)
{
    m_searchFilter->updateFilterPredicateForFolderWithIdentifier(identifier, clearSearchField);
}

void ListViewController::updateSearchPredicateWithQuery(const QString &text)
{
    m_searchFilter->updateSearchPredicateWithQuery(text);
}

void ListViewController::updateFilterAction()
{
    m_searchFilter->updateFilterAction();
}

void ListViewController::favoriteAction()
{
    // The filter toggles first; the button's image and checked state are then read back from the
    // filter's state, so they cannot drift apart.
    m_searchFilter->favoriteAction();
    const bool favorites = m_searchFilter->filterFavorites();
    ListHeaderView::setButtonImage(
        m_favoriteButton, favorites ? QStringLiteral("HeartBlue") : QStringLiteral("HeartGray"));
    m_favoriteButton->setChecked(favorites);
}

bool ListViewController::filterFavorites() const
{
    return m_searchFilter->filterFavorites();
}

bool ListViewController::activeSearchInProgress() const
{
    return m_searchFilter->activeSearchInProgress();
}

SearchField ListViewController::selectedSearchField() const
{
    return m_searchFilter->selectedSearchField();
}

SearchType ListViewController::selectedSearchType() const
{
    return m_searchFilter->selectedSearchType();
}

void ListViewController::updateFilterOptionsAction(qint64 tag)
{
    m_searchFilter->updateFilterOptionsAction(tag);
}

bool ListViewController::isFilterOptionChecked(qint64 tag) const
{
    return m_searchFilter->isFilterOptionChecked(tag);
}

void ListViewController::setSearchFieldSearchTypeSearchQuery(SearchField field, SearchType type, const QString &query)
{
    m_searchFilter->setSearchFieldSearchTypeSearchQuery(field, type, query);
}

QList<QAction *> ListViewController::addSearchOptionItems(QMenu *menu)
{
    return ListSearchFilter::addSearchOptionItems(menu);
}

QMenu *ListViewController::makeSearchFieldContextMenu()
{
    return m_searchFilter->makeSearchFieldContextMenu();
}

QString ListViewController::searchQuery() const
{
    return m_searchFilter->searchQuery();
}

TagAssignmentLog &ListViewController::filterTagAssignmentLog()
{
    return m_searchFilter->filterTagAssignmentLog();
}

void ListViewController::tagViewControllerTagAssignmentsChanged()
{
    // The button shows blue while any tag is in the filter log. The host delegate, if set, is told
    // after each change.
    const bool active = filterTagAssignmentLog().hasAssignedTags();
    ListHeaderView::setButtonImage(m_filterByTagButton, active ? QStringLiteral("TagBlue") : QStringLiteral("TagGray"));
    if (m_delegate)
        m_delegate->listViewControllerTagFilterChanged(this);
}

void ListViewController::listSettingsViewControllerChangeFolderListVisibility(bool visible)
{
    if (m_delegate)
        m_delegate->listViewControllerChangeFolderListVisibility(this, visible);
}

// Change feed

void ListViewController::notesAddedObserver(const Notification &notification)
{
    m_changeFeed->notesAddedObserver(notification);
}

void ListViewController::notesUpdatedObserver(const Notification &notification)
{
    m_changeFeed->notesUpdatedObserver(notification);
}

void ListViewController::notesDeletedObserver(const Notification &notification)
{
    m_changeFeed->notesDeletedObserver(notification);
}

qint64 ListViewController::firstScreenRows()
{
    return ListRowLoader::firstScreenRows();
}

void ListViewController::setFirstScreenRows(qint64 rows)
{
    ListRowLoader::setFirstScreenRows(rows);
}

qint64 ListViewController::outlineLoadMinimum()
{
    return ListRowLoader::outlineLoadMinimum();
}

void ListViewController::setOutlineLoadMinimum(qint64 entries)
{
    ListRowLoader::setOutlineLoadMinimum(entries);
}

bool ListViewController::searchTextsFolded() const
{
    return m_rowLoader->searchTextsFolded();
}

bool ListViewController::isLoadingRemainingFields() const
{
    return m_rowLoader->isLoadingRemainingFields();
}

bool ListViewController::isLoadingOutline() const
{
    return m_rowLoader->isLoadingOutline();
}

QString ListViewController::accessibleTextOfRow(qsizetype row)
{
    const QList<ArrayController::Object> &arranged = m_arrayController->arrangedObjects();
    // An index out of range gives an empty text rather than failing.
    if (row < 0 || row >= arranged.size())
        return {};
    InterfaceNote *note = InterfaceNote::of(arranged[row]);
    if (note->isGroupRow())
        return headerTextForGroupRow(*note);
    // A row not painted yet has only its outline.
    if (!note->hasAllFields())
        m_rowLoader->loadFieldsOfRows(int(row), int(row));
    const QString date = QLocale().toString(note->dateAssigned().toLocalTime().date(), QLocale::LongFormat);
    const QString summary = note->summary();
    // Example: a summary "Walk" reads "Walk, " followed by the long date; an empty summary reads
    // as the date alone.
    return summary.isEmpty() ? date : summary + QStringLiteral(", ") + date;
}

// Entry commands

void ListViewController::setUpEntryCommands()
{
    // The drag source made here is deleted in the destructor.
    m_dragSource = new EntryDragSource(this, m_tableView);
    connect(m_tableView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // Header rows never reach here, since the event filter swallows their double clicks. What
        // opens is the whole selection, not only the clicked row.
        if (index.isValid())
            openNoteInOwnWindowAction(m_selection->selectedRows());
    });
    connect(m_listSettingsButton, &QToolButton::clicked, this, [this] { showListSettings(); });
    connect(m_filterByTagButton, &QToolButton::clicked, this, [this] { showTagFilter(); });
}

TagViewController *ListViewController::showTagFilter()
{
    // The popover deletes itself when closed, with the tag controller it holds as content.
    auto *popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("tagPopover"));
    auto *controller = new TagViewController(m_store);
    controller->setMode(TagViewControllerMode::FilterList);
    // The controller reports filter changes back to this object.
    controller->setDelegate(this);
    controller->setCurrentTagAssignmentLog(filterTagAssignmentLog());
    controller->loadViewIfNeeded();
    popover->setContentWidget(controller);
    popover->showRelativeTo(m_filterByTagButton->rect(), m_filterByTagButton, Popover::Edge::Below);
    return controller;
}

void ListViewController::tagDeletedObserver(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::tagIdentifier());
    // A notification without a text identifier is ignored.
    if (value.typeId() != QMetaType::QString)
        return;
    TagAssignmentLog &log = filterTagAssignmentLog();
    bool dropped = false;
    // Walks from the end so removing an entry does not shift entries still to be visited. Example:
    // matches at 1 and 3 are removed as 3 then 1, and entries 0 and 2 are never skipped.
    for (qint64 i = log.count() - 1; i >= 0; --i) {
        if (log.entry(i)->tagIdentifier == value.toString()) {
            log.removeEntry(i);
            dropped = true;
        }
    }
    // The button and delegate are updated only when the deleted tag was in the filter, and only
    // once for any number of entries removed.
    if (dropped)
        tagViewControllerTagAssignmentsChanged();
}

ListSettingsViewController *ListViewController::showListSettings()
{
    // Built and shown like the tag filter popover, deleting itself on close.
    auto *popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("listSettingsPopover"));
    auto *controller = new ListSettingsViewController;
    prepareListSettingsViewController(*controller);
    controller->loadViewIfNeeded();
    popover->setContentWidget(controller);
    popover->showRelativeTo(m_listSettingsButton->rect(), m_listSettingsButton, Popover::Edge::Below);
    return controller;
}

void ListViewController::prepareListSettingsViewController(ListSettingsViewController &controller)
{
    controller.setDelegate(this);
    controller.setInitialSortField(m_selectedSortField);
    controller.setInitialSortDirection(m_selectedSortDirection);
    // Without a delegate the journal list counts as visible.
    controller.setInitialIsFolderListVisibility(m_delegate ? m_delegate->listViewControllerIsFolderListVisible() : true);
}

void ListViewController::newNoteAction()
{
    m_entryCommands->newNoteAction();
}

void ListViewController::openNoteInOwnWindowAction(const QList<InterfaceNotePointer> &rows)
{
    m_entryCommands->openNoteInOwnWindowAction(rows);
}

void ListViewController::deleteAction()
{
    m_entryCommands->deleteAction();
}

void ListViewController::moveSelectedNotesToFolderWithIdentifier(const QString &folderIdentifier)
{
    const QStringList identifiers = selectedNoteIdentifiers();
    // An empty selection starts no job.
    if (!identifiers.isEmpty())
        moveNotesToFolderWithIdentifier(identifiers, folderIdentifier);
}

void ListViewController::copySelectedNotesToFolderWithIdentifier(const QString &folderIdentifier)
{
    const QStringList identifiers = selectedNoteIdentifiers();
    if (!identifiers.isEmpty())
        copyNotesToFolderWithIdentifier(identifiers, folderIdentifier);
}

void ListViewController::moveNotesWithIdentifiersToDestinationFolderIdentifier(
    const QStringList &noteIdentifiers, const QString &folderIdentifier)
{
    if (!noteIdentifiers.isEmpty())
        moveNotesToFolderWithIdentifier(noteIdentifiers, folderIdentifier);
}

void ListViewController::moveNotesToFolderWithIdentifier(
    const QStringList &noteIdentifiers, const QString &folderIdentifier)
{
    runEntriesJob(noteIdentifiers, folderIdentifier, false);
}

void ListViewController::copyNotesToFolderWithIdentifier(
    const QStringList &noteIdentifiers, const QString &folderIdentifier)
{
    runEntriesJob(noteIdentifiers, folderIdentifier, true);
}

void ListViewController::runEntriesJob(const QStringList &noteIdentifiers, const QString &folderIdentifier, bool copy)
{
    m_entryCommands->runEntriesJob(noteIdentifiers, folderIdentifier, copy);
}

std::optional<QString> ListViewController::noteIdentifierOfNoteWithAssignedDate(const QDateTime &date)
{
    // The outline is finished first, so rows not yet loaded can still match.
    m_rowLoader->finishLoadingOutline();
    // The day's bounds once, rather than the start of every row's day.
    const QDateTime day = startOfDay(date);
    // The next day's start is found from a point 36 hours into the day, which is inside the next
    // day even for a 23- or 25-hour day. Example: 00:00 plus 36 hours is 12:00 the next day, whose
    // start is the next midnight.
    const QDateTime nextDay = day.isValid() ? startOfDay(day.addSecs(36 * 3600)) : QDateTime();
    for (const ArrayController::Object &object : m_arrayController->arrangedObjects()) {
        const InterfaceNote *row = InterfaceNote::of(object);
        if (row->isGroupRow())
            continue;
        const QDateTime assigned = row->dateAssigned();
        // An invalid date instead matches the first entry with no assigned date. Either way the
        // first match in shown order is returned.
        const bool onDay = day.isValid() ? assigned.isValid() && day <= assigned && assigned < nextDay
                                         : !assigned.isValid();
        if (onDay)
            return row->identifier();
    }
    return std::nullopt;
}

bool ListViewController::isNoteIdentifierInList(const QString &identifier)
{
    // The outline is finished first, so an entry not yet loaded is still found.
    m_rowLoader->finishLoadingOutline();
    for (const ArrayController::Object &object : m_arrayController->arrangedObjects()) {
        if (InterfaceNote::of(object)->identifier() == identifier)
            return true;
    }
    return false;
}

bool ListViewController::tableViewWriteRowsWithIndexesToPasteboard(
    const QAbstractItemView *table, const QList<int> &rows, QMimeData *pasteboard) const
{
    return m_entryCommands->tableViewWriteRowsWithIndexesToPasteboard(table, rows, pasteboard);
}

bool ListViewController::validateMenuItem(QAction *item) const
{
    // Find is enabled only while the list is visible, the same test findAction makes before
    // acting.
    if (item && item->objectName() == QLatin1String("findAction"))
        return isVisible();
    return m_entryCommands->validateMenuItem(item);
}
