// SPDX-License-Identifier: MIT
#include "viewer/SourceViewController.h"

#include "library/StringExtensions.h"
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/ViewerTexts.h"
#include "shared/widgets/FadingScrollView.h"
#include "shared/widgets/FlexibleBackgroundView.h"
#include "shared/widgets/TransparentScroller.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/RealmFolder.h"
#include "store/SaveRequest.h"
#include "viewer/LongStoreJob.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/SidebarColors.h"
#include "viewer/SourceDragAndDrop.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceTableCellView.h"
#include "viewer/SourceTodayEvents.h"
#include "viewer/SourceViewControllerDelegate.h"
#include "viewer/SourceWeatherStrip.h"
#include "viewer/WeatherNotifications.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

SourceViewController::SourceViewController(QWidget *parent)
    : SourceViewController(NoteManager::shared(), parent)
{ }

SourceViewController::SourceViewController(NoteManager &store, QWidget *parent)
    : SourceViewController(store, Services(), parent)
{ }

// Every constructor ends up here. The event store comes from the services when they name one and
// is the shared store otherwise, and the list size is read from the stored setting before any view
// is made, because the cell view and model receive it in viewDidLoad.
SourceViewController::SourceViewController(NoteManager &store, const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_services(services)
    , m_eventStore(services.eventStore ? *services.eventStore : EventStore::shared())
    , m_listSize(storedListSize())
{
    // All child views, connections and observers are made here, inside the constructor, so every
    // member the other methods use is set before the constructor returns.
    viewDidLoad();
}

SourceViewController::~SourceViewController()
{
    // Observers were registered under this in viewDidLoad, so this one call drops all of them;
    // notifications arriving later would otherwise run handlers that captured a destroyed this.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The calendar is a child widget and may still paint during teardown, so it is told not to ask
    // this controller for day marks any more.
    m_miniCalendarView->setDelegate(nullptr);
}

void SourceViewController::viewDidLoad()
{
    setObjectName(QStringLiteral("SourceViewController"));
    m_containerView = new FlexibleBackgroundView(this);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->useSolidColorAppearanceWithColor(StandardColors::gray13());

    // Journals sort by type first, then by name compared case-insensitively in the user's locale;
    // the model receives this order.
    m_sortDescriptors = {
        SortDescriptor { RealmFolderKeys::type, true, SortDescriptor::Comparison::Default },
        SortDescriptor { RealmFolderKeys::name, true, SortDescriptor::Comparison::LocalizedCaseInsensitive },
    };

    // Tab goes down the sidebar as it is drawn, in the order its parts are made: the weather band,
    // the journals, the calendar.
    m_weatherStrip = new SourceWeatherStrip(m_services.weather, this);

    m_outlineView = new SourceOutlineView(m_containerView);
    m_outlineView->setAccessibleName(ViewerTexts::viewer("journal-list.accessibility-label", "Journals"));
    m_cellView = new SourceTableCellView(m_outlineView);
    m_cellView->setListSize(m_listSize);
    m_model = new SourceOutlineModel(m_store, m_sortDescriptors, this);
    m_model->setListSize(m_listSize);
    // The model is filled before it is given to the view, so the view's first layout already has
    // every journal row.
    m_model->reload();
    // Before the view's own handler, which would select a neighbour of a removed row.
    connect(
        m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SourceViewController::outlineRowsAboutToBeRemoved);
    m_outlineView->setItemDelegate(m_cellView);
    m_outlineView->setMayBeginEditing(
        [this](const QModelIndex &index) { return controlTextShouldBeginEditing(index); });
    // setModel gives the view a new selection model, so the selectionChanged connection below must
    // come after this line.
    m_outlineView->setModel(m_model);
    // After the view's own handler.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &SourceViewController::outlineRowsRemoved);
    connect(m_cellView, &SourceTableCellView::nameEditingEnded, this, &SourceViewController::controlTextDidEndEditing);
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &SourceViewController::outlineViewSelectionDidChange);
    connect(m_outlineView, &QTreeView::expanded, this, &SourceViewController::outlineViewItemDidExpandOrCollapse);
    connect(m_outlineView, &QTreeView::collapsed, this, &SourceViewController::outlineViewItemDidExpandOrCollapse);
    // Drag and drop needs both the model and the outline view, so it is set up only after both
    // exist.
    setUpDragAndDrop();

    m_miniCalendarView = new MiniCalendarView(this);
    // The calendar gets a fixed height: the preferred height rounded up plus four pixels of room.
    // For example, a preferred height of 180.2 gives 181 + 4 = 185.
    m_miniCalendarView->setFixedHeight(int(std::ceil(MiniCalendarView::Constants::preferredHeight)) + 4);
    m_miniCalendarView->addNavigationButtonsForTarget(
        this, [this](QAbstractButton *button) { miniCalendarNavigationAction(button); });
    m_miniCalendarView->setDelegate(this);

    m_todayLabel = new QLabel(this);
    m_todayLabel->setObjectName(QStringLiteral("todayLabel"));
    m_todayLabel->setTextFormat(Qt::PlainText);
    m_todayLabel->setContentsMargins(12, 8, 12, 2);
    QFont small = m_todayLabel->font();
    // The label uses 85% of the inherited point size, so 13 points becomes 11.05.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    m_todayLabel->setFont(small);
    SidebarColors::setTextColor(m_todayLabel, StandardColors::gray50());
    updateTodayLabel();
    // The events table and its scroller must exist before chooseScrollers runs and before the
    // layout below adds them.
    m_todayEvents = new SourceTodayEvents(m_eventStore, this);

    // Above the calendar, shown only while the selected journal's days cannot be read.
    m_marks = new SourceCalendarMarks(m_store, *m_miniCalendarView, this);

    m_scrollView = new FadingScrollView(m_containerView);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setScrollArea(m_outlineView);
    m_scrollView->setTopFadeColor(StandardColors::gray13());
    m_scrollView->setBottomFadeColor(StandardColors::gray13());
    // The first choice of scroll bars is made here; later style changes repeat it through
    // changeEvent.
    chooseScrollers();

    // The outer layout only holds the container. The inner layout stacks the sidebar from top to
    // bottom, and only the journals' scroll view has a stretch factor, so it takes any extra
    // height.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_containerView);
    auto *layout = new QVBoxLayout(m_containerView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_weatherStrip->weatherView());
    layout->addSpacing(8);
    layout->addWidget(m_scrollView, 1);
    layout->addWidget(m_todayLabel);
    layout->addWidget(m_todayEvents->eventScrollView());
    layout->addWidget(m_todayEvents->moreEventsLabel());
    layout->addWidget(m_marks->notice());
    layout->addWidget(m_miniCalendarView);
    // This runs once the journals have their place in the layout, so the events table can measure
    // the room left empty below the journals' rows.
    m_todayEvents->takeRoomFrom(m_outlineView);

    // Any change to the user defaults arrives here, but only a change to the text size matters to
    // the sidebar.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == UserDefaultsKeys::UITextSize)
            textSizeChanged();
    });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Wraps a member-function handler in a lambda registered under this. A single
    // removeObserver(this) in the destructor then drops every handler added through observe.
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
    // The weather refresh also renews the date in the today label, so the label can move on to a
    // new day without a timer of its own.
    center.addObserver(this, WeatherNotifications::RefreshWeather, [this](const Notification &) {
        updateWeatherUI();
        updateTodayLabel();
    });
    // Events are started last, once the table is placed in the layout and the observers are set
    // up.
    m_todayEvents->start();
}

// Both scroll areas, the events table and the journals, get the scroll bar kind the style prefers.
// A bar that is already the right kind is left alone: if the style prefers legacy bars and the bar
// is already a TransparentScroller, the loop skips it. Otherwise a new bar is set and the fading
// frame redraws its shadows for the new bar.
void SourceViewController::chooseScrollers()
{
    const bool legacy = TransparentScroller::stylePrefersLegacyScrollers(m_outlineView);
    const std::pair<QAbstractScrollArea *, FadingScrollView *> areas[]
        = { { m_todayEvents->eventTableView(), m_todayEvents->eventScrollView() }, { m_outlineView, m_scrollView } };
    for (const auto &[area, frame] : areas) {
        if (legacy == bool(qobject_cast<TransparentScroller *>(area->verticalScrollBar())))
            continue;
        if (legacy)
            area->setVerticalScrollBar(new TransparentScroller);
        else
            area->setVerticalScrollBar(new QScrollBar(Qt::Vertical));
        frame->updateShadows();
    }
}

void SourceViewController::changeEvent(QEvent *event)
{
    // A style change can arrive before viewDidLoad has made the scroll view, so the check below
    // skips it until the scroll view exists.
    QWidget::changeEvent(event);
    // Later: the style change is still being told to every widget, the old scroll bar among them.
    if (event->type() == QEvent::StyleChange && m_scrollView)
        QMetaObject::invokeMethod(this, &SourceViewController::chooseScrollers, Qt::QueuedConnection);
}

// With several rows selected, the last one decides. The result is empty when nothing is selected
// or when the row holds no folder.
std::optional<QString> SourceViewController::selectedFolderIdentifier() const
{
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const Folder *folder = m_model->folder(rows.constLast());
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

// Unknown identifiers do nothing. Every collapsed ancestor is expanded first, so the row can be
// shown and scrolled to.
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
        // While the flag is set, outlineViewSelectionDidChange ignores the change. The selection
        // moves briefly to the row below, or is cleared when there is none, so the ClearAndSelect
        // on the first row below becomes a real change and emits selectionChanged even if that row
        // was already selected.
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
    // A std::function is needed because the lambda calls itself. The walk is depth-first, parents
    // before their children, and it also descends below collapsed rows, so an expanded journal
    // inside a collapsed parent is still reported.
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
    // Identifiers that are no longer in the outline are skipped without notice.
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
    // The check uses the window's focus widget, so it stays true while another window is active,
    // as long as this window's focus is still on the outline.
    return top && top->focusWidget() == m_outlineView;
}

bool SourceViewController::validateUserInterfaceItem(const QString &action) const
{
    // Only the delete action is validated here. It is enabled only when the selected journal is
    // one the sidebar holds and is of the Regular type.
    if (action != QLatin1String("deleteAction"))
        return false;
    const std::optional<QString> selected = selectedFolderIdentifier();
    const Folder *folder = selected ? m_model->heldFolder(*selected) : nullptr;
    return folder && folder->type == FolderType::Regular;
}

void SourceViewController::deleteAction()
{
    const std::optional<QString> selected = selectedFolderIdentifier();
    const Folder *folder = selected ? m_model->heldFolder(*selected) : nullptr;
    if (!folder)
        return;
    // The identifier is copied now because the held folder pointer may no longer be valid by the
    // time the sheet is answered.
    const QString identifier = folder->identifier;
    const std::optional<QStringList> descendants = m_store.journals().descendantFolderIdentifiers(identifier);
    const std::optional<qint64> entries
        = descendants ? noteCount(*descendants + QStringList { identifier }) : std::nullopt;

    // One pass, so that format marks inside the name stay as typed.
    Alert alert;
    // The question gives exact counts only when the descendants and every entry count could be
    // read; otherwise it uses the uncounted wording.
    if (entries) {
        alert.setMessageText(
            StringExtensions::fillFormat(ViewerTexts::viewer("delete-journal-sheet.question",
                                             "Delete the journal '%@' containing %ld subjournal(s) and "
                                             "%ld entry(s)?"),
                { folder->name, descendants->size(), *entries }));
    } else {
        alert.setMessageText(
            StringExtensions::fillFormat(ViewerTexts::viewer("delete-journal-sheet.question.uncounted",
                                             "Delete the journal '%@' and everything in it? Its entries "
                                             "could not be counted."),
                { folder->name }));
    }
    alert.setInformativeText(ViewerTexts::viewer("delete-journal-sheet.information",
        "Deleting a journal permanently deletes the journal, deletes its subjournals, and moves all of the entries "
        "contained therein to the Trash. This action cannot be undone."));
    alert.addButton(ViewerTexts::viewer("delete-journal-sheet.button.delete", "Delete Journal"));
    alert.addButton(ViewerTexts::application("generic.button.cancel", "Cancel"));
    // The sheet answers later, so the callback holds a guarded pointer and does nothing if the
    // controller is gone. Only the first button, Delete Journal, deletes.
    QPointer<SourceViewController> self(this);
    alert.beginSheetModal(window(), [self, identifier](int response) {
        if (self && response == Alert::FirstButton)
            self->deleteFolderWithIdentifier(identifier);
    });
}

bool SourceViewController::deleteFolderWithIdentifier(const QString &identifier)
{
    const std::optional<QString> trash = m_store.journals().trashFolderIdentifier();
    // Without a Trash the entries have nowhere to go, so nothing is deleted and no alert is shown.
    if (!trash)
        return false;
    // The name as the sidebar holds it when the library cannot tell it.
    const std::optional<Folder> folder = m_store.journals().folder(identifier);
    const Folder *held = m_model->heldFolder(identifier);
    // The name is used only in the failure alert; it falls back to an empty string when neither
    // the library nor the sidebar knows the journal.
    const QString name = folder ? folder->name : held ? held->name : QString();
    // The journals below it, parents before their children, then the journal itself. Journals below
    // it that could not be read would be left without their parent: nothing is deleted then.
    const std::optional<QStringList> descendants = m_store.journals().descendantFolderIdentifiers(identifier);
    if (!descendants) {
        reportFailedDeletion(name);
        return false;
    }
    QStringList deletion = *descendants;
    deletion.append(identifier);
    // The count only decides whether a progress sheet is shown. When it cannot be read, the job
    // runs without a sheet.
    const std::optional<qint64> entries = noteCount(deletion);

    LongStoreJob job(this, QStringLiteral("Deleting Folder"));
    if (entries && *entries > deletionSheetThreshold) {
        job.setSheet(ViewerTexts::viewer(
                         "deleting-journal-progress-sheet.title", "Deleting selected journal and its contents\u2026"),
            deletion.size(), LongStoreJob::Units::OneByOne);
    }
    QPointer<SourceViewController> self(this);
    // The delegate hears of the start and end of the bulk job through these hooks, each guarded
    // against the controller being destroyed during the job.
    job.setBulkHooks(
        [self] {
            if (self && self->m_delegate)
                self->m_delegate->sourceViewControllerWillStartBulkDatabaseJob(self);
        },
        [self] {
            if (self && self->m_delegate)
                self->m_delegate->sourceViewControllerDidEndBulkDatabaseJob(self);
        });
    // The job body uses this reference and the copied list, not members through this.
    NoteManager &store = m_store;
    const bool succeeded = job.run([&] {
        // One request: every journal's entries to the Trash, then the journals themselves. A refusal
        // anywhere stores none of it, and no entry ever names a deleted journal.
        SaveRequest request;
        for (const QString &journal : deletion)
            request.moveFolderContents(journal, *trash);
        for (const QString &journal : deletion)
            request.deleteFolder(journal);
        // Each journal's move fills one unit of the sheet.
        request.setTransactionStep([&job](const SaveTransaction &transaction, const std::function<bool()> &apply) {
            // Only content moves pass through job.runUnit and so advance the sheet; folder
            // deletions run directly. With three journals, the sheet fills in three steps.
            return transaction.type == SaveTransactionType::MoveFolderContents ? job.runUnit(apply) : apply();
        });
        return store.executeSaveRequest(request);
    });
    // If the controller was destroyed during the job, the result is returned without an alert,
    // since there is no window to show it on.
    if (succeeded || !self)
        return succeeded;
    reportFailedDeletion(name);
    return false;
}

void SourceViewController::reportFailedDeletion(const QString &name)
{
    Alert alert;
    alert.setMessageText(StringExtensions::fillFormat(
        ViewerTexts::viewer("deleting-journal-failed-alert.message", "The journal '%@' could not be deleted."), name));
    alert.setInformativeText(ViewerTexts::viewer("deleting-journal-failed-alert.information",
        "The journal library did not take the change. No journal was deleted and no entry was moved."));
    // An empty callback: the alert only informs and asks nothing.
    alert.beginSheetModal(window(), {});
}

// Adds up the entry counts of the given journals; an empty list gives 0. Counts of 4 and 7 give
// 11, but 4 followed by an unreadable journal gives no result at all, so a partial sum is never
// reported.
std::optional<qint64> SourceViewController::noteCount(const QStringList &journals) const
{
    qint64 entries = 0;
    for (const QString &journal : journals) {
        const std::optional<qint64> count = m_store.journals().noteCount(journal);
        if (!count)
            return std::nullopt;
        entries += *count;
    }
    return entries;
}

MiniCalendarViewDelegate::NoteStatus SourceViewController::miniCalendarViewNoteStatusForDate(
    MiniCalendarView *, const QDateTime &date)
{
    // Painting reads nothing: the days come from the worker.
    const QMap<QDateTime, bool> &dates = m_marks->days();
    // Marks are kept per day, so the painted date is reduced to the start of its day before the
    // lookup. A day with no mark gives the default status; a marked day gives true together with
    // the bool stored for that day.
    const auto found = dates.constFind(startOfDay(date));
    if (found == dates.constEnd())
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
    // A missing key or a value of any type other than a string gives no identifier, and the
    // observers below then ignore the notification.
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::folderIdentifier());
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void SourceViewController::folderAddedObserver(const Notification &notification)
{
    // The sidebar's model updates itself from the identifier alone; notifications without one are
    // dropped.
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
    const std::optional<QStringList> identifiers = NoteManagerNotifications::noteIdentifiersOf(notification);
    // Notifications without entry identifiers are ignored.
    if (!identifiers)
        return;
    // Only entries of the journal shown mark their day (for All Journals, every entry outside the
    // Trash).
    const std::optional<QString> shown = selectedFolderIdentifier();
    if (!shown)
        return;
    // The type as the sidebar holds it: it never changes, and asking the store could fail.
    const Folder *shownFolder = m_model->heldFolder(*shown);
    const bool showsAll = shownFolder && shownFolder->type == FolderType::All;
    // When the All Journals row is shown but the Trash identifier cannot be read, comparing any
    // journal with the empty optional gives "not equal", so every new entry marks its day.
    const std::optional<QString> trash = showsAll ? m_store.journals().trashFolderIdentifier() : std::nullopt;
    const auto marks = [&](const QString &journal) { return showsAll ? journal != trash : journal == *shown; };
    // A new entry's day is in the store's word of it: marked at once, without a read on this thread.
    if (const std::optional<NoteManagerNotifications::AddedNoteDay> day
        = NoteManagerNotifications::addedNoteDayOf(notification)) {
        // The day comes with the notification, so the mark is added directly. This path returns
        // whether or not the entry's journal is the one shown.
        if (marks(day->folderIdentifier))
            m_marks->entriesAdded({ { startOfDay(day->dateAssigned), day->favorite } });
        return;
    }
    // Copies: their journals alone, which are stored ahead of their texts; their days are read again
    // on the worker, from the journals' index.
    const std::optional<QList<Note>> added
        = m_store.entries().notesWithIdentifiers(*identifiers, EntryReads::NoteFields::Journal);
    // If the journals of the new entries could not be read, the marks are read again to be safe;
    // otherwise they are read again only when at least one new entry belongs to the journal shown.
    if (!added || std::any_of(added->cbegin(), added->cend(), [&](const Note &note) {
            return marks(note.folderIdentifier);
        })) {
        m_marks->entriesChanged();
        m_miniCalendarView->update();
    }
}

void SourceViewController::notesUpdatedObserver(const Notification &)
{
    // An updated entry may have a new day or favorite state, and the notification is not examined,
    // so all marks are read again.
    m_marks->entriesChanged();
    m_miniCalendarView->update();
}

void SourceViewController::notesDeletedObserver(const Notification &)
{
    // A deleted entry may have been the only one on its day, so all marks are read again.
    m_marks->entriesChanged();
    m_miniCalendarView->update();
}

// Weather strip and today label

void SourceViewController::updateWeatherUI()
{
    // The weather band's members below all pass through to the strip that owns them.
    m_weatherStrip->updateWeatherUI();
}

void SourceViewController::truncateWeatherButtonTitle()
{
    m_weatherStrip->truncateWeatherButtonTitle();
}

void SourceViewController::openWeatherPopover()
{
    m_weatherStrip->openWeatherPopover();
}

QString SourceViewController::truncateStringToWidth(const QString &text, const QFont &font, qreal width)
{
    // Static, so it can be used without a controller; it uses the strip's truncation.
    return SourceWeatherStrip::truncateStringToWidth(text, font, width);
}

std::optional<QString> SourceViewController::weatherSummaryStr() const
{
    return m_weatherStrip->weatherSummaryStr();
}

FlexibleBackgroundView *SourceViewController::weatherView() const
{
    return m_weatherStrip->weatherView();
}

CursorButton *SourceViewController::weatherImageButton() const
{
    return m_weatherStrip->weatherImageButton();
}

CursorButton *SourceViewController::weather1Button() const
{
    return m_weatherStrip->weather1Button();
}

CursorButton *SourceViewController::weather2Button() const
{
    return m_weatherStrip->weather2Button();
}

void SourceViewController::updateTodayLabel()
{
    // The date comes from the program's clock in local time. With an English locale on 7 March,
    // the label reads "TODAY  |  MARCH 7", the month upper-cased by the locale.
    const QDate today = Clock::shared().now().toLocalTime().date();
    const QLocale locale;
    m_todayLabel->setText(QStringLiteral("TODAY  |  ") + locale.toUpper(locale.monthName(today.month()))
        + QLatin1Char(' ') + QString::number(today.day()));
}

// Today's events

void SourceViewController::updateEventUI()
{
    m_todayEvents->updateEventUI();
}

std::optional<QList<CalendarEvent>> SourceViewController::events() const
{
    // The today events part owns the events; these members only pass calls through to it.
    return m_todayEvents->events();
}

int SourceViewController::numberOfRowsInTableView() const
{
    return m_todayEvents->numberOfRowsInTableView();
}

qreal SourceViewController::tableViewHeightOfRow(int row) const
{
    return m_todayEvents->tableViewHeightOfRow(row);
}

EventCellView *SourceViewController::tableViewViewForRow(int row, EventCellView *reusable) const
{
    return m_todayEvents->tableViewViewForRow(row, reusable);
}

bool SourceViewController::tableViewShouldSelectRow(int row) const
{
    return m_todayEvents->tableViewShouldSelectRow(row);
}

QTableWidget *SourceViewController::eventTableView() const
{
    return m_todayEvents->eventTableView();
}

FadingScrollView *SourceViewController::eventScrollView() const
{
    return m_todayEvents->eventScrollView();
}

qreal SourceViewController::eventTableHeight() const
{
    return m_todayEvents->eventTableHeight();
}

bool SourceViewController::controlTextShouldBeginEditing(const QModelIndex &index)
{
    const Folder *folder = m_model->folder(index);
    // A row without a folder does not block editing. The All, Smart and Trash rows can never be
    // renamed.
    if (!folder)
        return true;
    if (folder->type == FolderType::All || folder->type == FolderType::Smart || folder->type == FolderType::Trash)
        return false;
    // The name held may be older than the stored one (a change that could not be read): a field
    // showing it would invite saving it back.
    const QString identifier = folder->identifier;
    std::optional<Folder> stored;
    // If the stored folder cannot be read, editing is refused with an alert rather than starting
    // from a name that may be old.
    if (!m_store.journals().readFolder(identifier, stored)) {
        reportUnreadableName();
        return false;
    }
    // Gone: its deletion is on its way to the outline.
    if (!stored)
        return false;
    // When the stored name or parent differs from the held one, the model reloads the row. The
    // held name is then checked again, and editing is refused if the row still shows something
    // other than the stored name.
    if (stored->name != folder->name || stored->parentIdentifier != folder->parentIdentifier)
        m_model->folderUpdated(identifier);
    const Folder *held = m_model->heldFolder(identifier);
    if (!held || held->name != stored->name) {
        reportUnreadableName();
        return false;
    }
    return true;
}

void SourceViewController::reportUnreadableName()
{
    Alert alert;
    alert.setMessageText(
        ViewerTexts::viewer("rename-journal-unreadable-alert.message", "The name of the journal could not be read."));
    alert.setInformativeText(ViewerTexts::viewer("rename-journal-unreadable-alert.information",
        "It cannot be renamed now. Nothing was changed; try again in a moment."));
    alert.beginSheetModal(window(), {});
}

void SourceViewController::controlTextDidEndEditing(const QModelIndex &index, const QString &text)
{
    const Folder *folder = m_model->folder(index);
    // The same three folder types that cannot start editing are also ignored when editing ends.
    if (!folder || folder->type == FolderType::All || folder->type == FolderType::Smart
        || folder->type == FolderType::Trash)
        return;
    // A blank name is refused: the row keeps the stored one.
    if (text == folder->name || text.trimmed().isEmpty())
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
    // A button whose "tag" is above zero moves forward one month; any other tag, or no sender,
    // moves back one. If the calendar cannot add the month, the date stays where it is.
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
    // Changes made while the workaround flag is set are ignored. Without a delegate the change is
    // ignored entirely, and the marks are not told of the newly selected journal either.
    if (m_ignoreSelectionChangeWorkaround || !m_delegate)
        return;
    const std::optional<QString> selected = selectedFolderIdentifier();
    if (selected)
        m_delegate->sourceViewControllerDidSelectFoldersWithIdentifiers(this, { *selected });
    else
        m_delegate->sourceViewControllerDidDeselectAll(this);
    // The marks switch to the journal now selected, or to none when nothing is selected.
    m_marks->journalSelected(selected);
}

// The selection of a removed journal goes to its parent, or to All Journals for a top-level one,
// once the row is gone (the view would pick a neighbour); the host hears of that journal alone.
void SourceViewController::outlineRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    const QModelIndex current = m_outlineView->selectionModel()->currentIndex();
    // The current row and then each of its ancestors is checked against the removed range under
    // parent. For example, when top-level row 2 is removed while a grandchild of it is current,
    // the match is found at that ancestor.
    for (QModelIndex row = current; row.isValid(); row = row.parent()) {
        if (row.parent() == parent && row.row() >= first && row.row() <= last) {
            m_selectionAfterRemoval = parent.isValid()
                ? std::optional(parent.data(SourceOutlineModel::FolderIdentifierRole).toString())
                : m_store.journals().allFolderIdentifier();
            m_selectsAfterRemoval = true;
            m_ignoreSelectionChangeWorkaround = true;
            // The selection is cleared while the flag is set, so the host hears nothing until the
            // row is gone and outlineRowsRemoved picks the next journal.
            m_outlineView->selectionModel()->clear();
            m_ignoreSelectionChangeWorkaround = false;
            return;
        }
    }
}

void SourceViewController::outlineRowsRemoved()
{
    // std::exchange resets both the flag and the stored identifier, so a later removal that did
    // not touch the selection does not select again.
    if (!std::exchange(m_selectsAfterRemoval, false))
        return;
    if (const std::optional<QString> next = std::exchange(m_selectionAfterRemoval, std::nullopt))
        selectFolderWithIdentifier(*next);
    // With no journal to take the selection, the host hears that none is selected.
    if (!selectedFolderIdentifier())
        outlineViewSelectionDidChange();
}

void SourceViewController::outlineViewItemDidExpandOrCollapse()
{
    // The delegate is told that expansion changed, without details; it can read the state through
    // expandedFolderIdentifiers.
    if (m_delegate)
        m_delegate->sourceViewControllerExpandedItemStateInOutlineViewChanged(this);
}

void SourceViewController::textSizeChanged()
{
    // The cell view and model both read the list size, so both get the new value before the view
    // lays its rows out again and repaints.
    m_listSize = storedListSize();
    m_cellView->setListSize(m_listSize);
    m_model->setListSize(m_listSize);
    m_outlineView->doItemsLayout();
    m_outlineView->viewport()->update();
}

bool SourceViewController::assignedDatesUnreadable() const
{
    return m_marks->unreadable();
}

QLabel *SourceViewController::calendarNotice() const
{
    return m_marks->notice();
}

QMap<QDateTime, bool> SourceViewController::assignedDates() const
{
    // Asked outright: read now rather than wait.
    return m_marks->readDaysOnThisThread();
}

QModelIndex SourceViewController::findFolder(const QString &identifier) const
{
    return m_model->indexOfFolder(identifier);
}

// Drag and drop

void SourceViewController::setUpDragAndDrop()
{
    // The drag and drop helper is owned here. Entries dropped on a journal are not moved here:
    // they go to the delegate, and a drop is ignored when there is no delegate.
    m_dragAndDrop = std::make_unique<SourceDragAndDrop>(
        m_store, *m_model, *m_outlineView, [this](const QStringList &entries, const QString &journal) {
            if (m_delegate)
                m_delegate->sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(this, entries, journal);
        });
    m_dragAndDrop->install();
}

// The three outline drag calls pass through to the helper made in setUpDragAndDrop.
bool SourceViewController::outlineViewWriteItemsToPasteboard(
    const QAbstractItemView *outlineView, const QList<Folder> &items, QMimeData *pasteboard) const
{
    return m_dragAndDrop->writeItemsToPasteboard(outlineView, items, pasteboard);
}

Qt::DropAction SourceViewController::outlineViewValidateDrop(const QAbstractItemView *outlineView,
    const QMimeData *info, const Folder *proposedItem, int proposedChildIndex) const
{
    return m_dragAndDrop->validateDrop(outlineView, info, proposedItem, proposedChildIndex);
}

bool SourceViewController::outlineViewAcceptDrop(
    const QAbstractItemView *outlineView, const QMimeData *info, const Folder *item, int childIndex)
{
    return m_dragAndDrop->acceptDrop(outlineView, info, item, childIndex);
}
