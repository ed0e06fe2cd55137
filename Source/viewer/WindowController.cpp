// SPDX-License-Identifier: MIT
#include "viewer/WindowController.h"

#include "editor/NoteViewController.h"
#include "editor/WindowCover.h"
#include "library/DateFormatter.h"
#include "list/ListTypes.h"
#include "list/ListViewController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/WindowNotifications.h"
#include "shared/ViewerTexts.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/WindowCascade.h"
#include "store/NoteManager.h"
#include "viewer/LongStoreJob.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/PlacardViewController.h"
#include "viewer/SourceViewController.h"
#include "viewer/SplitViewController.h"
#include "viewer/ViewerHost.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowCommands.h"
#include "weather/VLWeather.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QWindow>

namespace {

// Room beside the widest date so that rounding never cuts its last letter.
constexpr int DateLineSlack = 4;

// The layout, among layout and those nested in it, that holds the widget itself.
QLayout *layoutHolding(QLayout *layout, QWidget *widget)
{
    // A null layout ends the search, and so does any item that holds a widget or a spacer rather
    // than a nested layout, since its layout() gives null.
    if (!layout)
        return nullptr;
    // indexOf looks only at this layout's own items, so the search goes depth-first and returns
    // the layout whose direct item the widget is; it returns null when the widget sits in none of
    // them.
    if (layout->indexOf(widget) >= 0)
        return layout;
    // Each nested layout is searched in item order, and the first one that finds the widget ends
    // the loop.
    for (int index = 0; index < layout->count(); ++index) {
        if (QLayout *found = layoutHolding(layout->itemAt(index)->layout(), widget))
            return found;
    }
    return nullptr;
}

// Builds a placard from the storyboard with the given image and label, or returns null when the
// storyboard gives back an object that is no PlacardViewController; that object is deleted so that
// nothing made here is left without an owner.
PlacardViewController *makePlacard(const QString &imageName, const QString &label)
{
    QObject *made = ViewerStoryboard::instantiateController(ViewerStoryboard::Placard, ViewerStoryboard::Placard);
    auto *placard = qobject_cast<PlacardViewController *>(made);
    if (!placard) {
        delete made;
        return nullptr;
    }
    placard->useImageNamed(imageName);
    placard->useLabel(label);
    return placard;
}

// The keys of the window's kept state.
namespace StateKeys {
// The raw values of the list's sort and search enums are kept as integers under these keys and
// checked again on restore.
const QString selectedSortField = QStringLiteral("selectedSortField");
const QString selectedSortDirection = QStringLiteral("selectedSortDirection");
const QString expandedFolderIdentifiers = QStringLiteral("expandedFolderIdentifiers");
const QString selectedFolderIdentifier = QStringLiteral("selectedFolderIdentifier");
const QString selectedSearchField = QStringLiteral("selectedSearchField");
const QString selectedSearchType = QStringLiteral("selectedSearchType");
const QString searchQuery = QStringLiteral("searchQuery");
const QString selectedNoteIdentifiers = QStringLiteral("selectedNoteIdentifiers");
// Holds a FirstResponderOptions value as an integer, read back through
// firstResponderOptionFromRawValue.
const QString firstResponder = QStringLiteral("firstResponder");
}

}

WindowControllerDelegate::~WindowControllerDelegate() = default;

// Only the raw values 0 to 3 map to an option, and these are the four cases restoreFocus handles;
// any other value, negative or too large, gives nullopt and the focus is then left as it is.
std::optional<WindowController::FirstResponderOptions> WindowController::firstResponderOptionFromRawValue(
    qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return FirstResponderOptions(rawValue);
}

// The host may be null: then there is no shield cover, privacyShieldsShowing() is false and
// store() falls back to NoteManager::shared(). The commands object gets this window by reference
// before the body runs.
WindowController::WindowController(ViewerHost *host, QWidget *parent)
    : WindowControllerBase(parent)
    , m_host(host)
    , m_shieldCover(host ? host->makeWindowCover(this) : nullptr)
    , m_commands(std::make_unique<WindowCommands>(*this))
{
    // Closing then hides the window without Qt deleting this controller.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// The delegates are cleared and the signals disconnected first, so that a pane destroyed later
// cannot call back into a controller that is already gone.
WindowController::~WindowController()
{
    // The panes go with the window's widgets, after this controller: they report to it no more.
    if (m_sourceViewController)
        m_sourceViewController->setDelegate(nullptr);
    // The list is disconnected as well as cleared, because restorableStateInvalidated is connected
    // straight to this controller.
    if (m_listViewController) {
        m_listViewController->setDelegate(nullptr);
        disconnect(m_listViewController, nullptr, this, nullptr);
    }
    if (m_noteViewController) {
        m_noteViewController->setDelegate(nullptr);
        disconnect(m_noteViewController, nullptr, this, nullptr);
    }
    // The sidebar item's collapsedChanged signal would otherwise still reach
    // sourceCollapsedChanged.
    if (SplitViewItem *item = sourceSplitViewItem())
        disconnect(item, nullptr, this, nullptr);
    // The placards not standing in the pane are ours; the one that does goes with its split.
    for (PlacardViewController *placard : { m_noSelectionViewController, m_multipleSelectionViewController }) {
        // A placard with a parent is standing in the split and is deleted with it; one with no
        // parent was never inserted or has been taken out, and only this controller holds it.
        if (placard && !placard->parent())
            delete placard;
    }
    // The editor is deleted here only when a placard has replaced it in the pane, which leaves it
    // with no parent.
    if (m_noteViewController && !m_noteViewController->parent())
        delete m_noteViewController;
}

// The m_loaded guard makes a second call do nothing, so no second editor is made and no signal is
// connected twice.
void WindowController::windowDidLoad()
{
    if (m_loaded)
        return;
    m_loaded = true;

    // The storyboard must supply the splits and the panes: without them the window cannot work.
    m_splitViewController = qobject_cast<SplitViewController *>(centralWidget());
    // The lookups run as a chain: the central widget gives the outer split, which gives the
    // sidebar and the note split, which gives the list. Any link may be null, and the check that
    // follows stops the program when the sidebar or the list is missing.
    if (m_splitViewController) {
        m_sourceViewController = qobject_cast<SourceViewController *>(m_splitViewController->sourceViewController());
        m_noteSplitViewController = m_splitViewController->noteSplitViewController();
    }
    if (m_noteSplitViewController)
        m_listViewController = qobject_cast<ListViewController *>(m_noteSplitViewController->listViewController());
    if (!m_sourceViewController || !m_listViewController)
        qFatal("The viewer window has no split view controller with its sidebar, list and editor pane");

    // The editor replaces the filler before any delegate is set. If the storyboard gives no
    // editor, m_noteViewController stays null, and the code below and elsewhere checks for that.
    swapFillerControllerForNoteWindowController();

    m_sourceViewController->setDelegate(this);
    m_listViewController->setDelegate(this);
    // The editor reports to this window only when one was made.
    if (m_noteViewController)
        m_noteViewController->setDelegate(this);

    // The title shows only the edited mark, in front of the program's name: the desktop adds its
    // " — Larkway" to any title that does not end with the name.
    setWindowTitle(QStringLiteral("[*]Larkway"));

    if (m_noteViewController) {
        // The editor's dirty flag drives the window's modified state, which shows or hides the [*]
        // mark in the title.
        connect(m_noteViewController, &NoteViewController::dirtyChanged, this, &QWidget::setWindowModified);
        // Edits added as a new entry beside the one another window stored: the list selects the
        // entry the editor shows, once the save is over (it may have been made for a selection).
        connect(
            m_noteViewController, &NoteViewController::editsKeptAsNewNote, this,
            [this](const QString &identifier) {
                // The queued call runs after the save has returned; by then the editor may show
                // another entry, so the list selects the new one only if the editor still shows
                // it.
                if (m_noteViewController->representedNoteIdentifier() == identifier)
                    m_listViewController->selectNotesWithIdentifiersScrollSelectionToVisible({ identifier }, true);
            },
            Qt::QueuedConnection);
    }
    // Showing or hiding the sidebar moves the list's settings button through
    // sourceCollapsedChanged.
    if (SplitViewItem *item = sourceSplitViewItem())
        connect(item, &SplitViewItem::collapsedChanged, this, &WindowController::sourceCollapsedChanged);
    // The list keeps its sort and search in the window's state.
    connect(m_listViewController, &ListViewController::restorableStateInvalidated, this,
        &WindowController::invalidateRestorableState);

    // The pane is chosen before the window is sized, so the editor's header can be measured by
    // placeWindow.
    swapNoteViewSplitPaneAccordingly();
    placeWindow();
    // The keyboard starts in the entry list; a restored window then takes the focus it kept.
    m_listViewController->makeListViewFirstResponder();

    // The weather service starts with the first viewer window of the run.
    VLWeather::sharedWeather();
}

// Index 1 of the note split is the pane beside the list; the editor made here takes the place of
// whatever the storyboard put there.
void WindowController::swapFillerControllerForNoteWindowController()
{
    QObject *made
        = ViewerStoryboard::instantiateController(ViewerStoryboard::Note, QStringLiteral("NoteViewController"), m_host);
    auto *editor = qobject_cast<NoteViewController *>(made);
    if (!editor) {
        delete made;
        return;
    }
    const QList<SplitViewItem *> items = m_noteSplitViewController->splitViewItems();
    // When the split holds only the list, the editor is inserted at index 1 and nothing is
    // removed.
    if (items.size() > 1) {
        QWidget *filler = items.at(1)->viewController();
        m_noteSplitViewController->removeSplitViewItem(items.at(1));
        // The filler only held the place.
        if (filler && !filler->parent())
            filler->deleteLater();
    }
    // m_noteViewController is set only after the editor is in the split; on failure earlier, it
    // keeps its old value.
    m_noteSplitViewController->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(editor), 1);
    m_noteViewController = editor;
}

void WindowController::swapNoteViewSplitPaneAccordingly()
{
    // Each placard is made once and kept for the rest of the window's life, whether or not it
    // stands in the pane.
    if (!m_noSelectionViewController) {
        m_noSelectionViewController = makePlacard(
            QStringLiteral("NoSelectionIcon"), ViewerTexts::viewer("no-selection-placard.label", "No Entry Selected"));
    }
    if (!m_multipleSelectionViewController) {
        m_multipleSelectionViewController = makePlacard(QStringLiteral("MultipleSelectionIcon"),
            ViewerTexts::viewer("multiple-selection-placard.label", "Multiple Entries Selected"));
    }
    // If either placard could not be made, the pane is left as it is.
    if (!m_noSelectionViewController || !m_multipleSelectionViewController)
        return;

    const qint64 selected = numberOfSelectedNotes();
    // An editor holding edits the library refused stays in view, whatever the list selects.
    const bool keepsEdits = m_noteViewController && m_noteViewController->dirty();
    // The || binds tighter than ?:, so the editor wins whenever one entry is selected or it keeps
    // edits. For example, 3 selected with a dirty editor gives the editor, 3 selected with a clean
    // one gives the multiple-selection placard, and 0 with a clean one gives the no-selection
    // placard.
    QWidget *wanted = selected == 1 || keepsEdits ? m_noteViewController
        : selected == 0             ? static_cast<QWidget *>(m_noSelectionViewController)
                                    : static_cast<QWidget *>(m_multipleSelectionViewController);
    // With no editor, wanted can be null. A pane that is already in the split is not removed and
    // put back again, so its focus and scroll position stay as they are.
    if (!wanted || m_noteSplitViewController->splitViewItemForViewController(wanted))
        return;
    const QList<SplitViewItem *> items = m_noteSplitViewController->splitViewItems();
    if (items.size() > 1) {
        // A focus in the pane that goes stays in the list beside it, rather than moving on to the
        // first control of the window.
        const QWidget *leaving = items.at(1)->viewController();
        // The focus is checked before the pane is removed, because once it is removed the focused
        // widget no longer lies in the window.
        const QWidget *focus = focusWidget();
        if (leaving && focus && leaving->isAncestorOf(focus))
            m_listViewController->makeListViewFirstResponder();
        m_noteSplitViewController->removeSplitViewItem(items.at(1));
    }
    m_noteSplitViewController->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(wanted), 1);
}

// Sizes the window from the default viewer size, widened when needed so that the editor's full
// date line fits, but never wider than the primary screen's free area. For example, with a default
// width of 900 and 1000 needed, a screen width of 1280 gives 1000 and one of 960 gives 960.
void WindowController::placeWindow()
{
    const QSizeF size = defaultViewerWindowSize();
    QSize windowSize(qRound(size.width()), qRound(size.height()));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the free area is taken to be the default size, so the clamp keeps
    // the default width. The height is never clamped.
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, windowSize.width(), windowSize.height());
    // Sizes go to the content (resize), the place to the frame (the cascade's move).
    windowSize.setWidth(std::min(visible.width(), std::max(windowSize.width(), widthForFullDateLine())));
    resize(windowSize);
    // The viewer windows and the entry windows of a run cascade together.
    WindowCascade::shared().place(this);
}

// Returns 0 when there is no editor, no date line, or no layout in its parent holding it;
// placeWindow then keeps the default width.
int WindowController::widthForFullDateLine() const
{
    QLabel *dateLine = m_noteViewController ? m_noteViewController->dateAssignedTextField() : nullptr;
    QLayout *header = dateLine ? layoutHolding(dateLine->parentWidget()->layout(), dateLine) : nullptr;
    if (!header)
        return 0;
    // The widest date of this year as the line writes it: weekday and month names differ in width.
    const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Full, DateFormatter::Style::None);
    const QFontMetrics metrics(dateLine->font());
    const int year = Clock::shared().now().toLocalTime().date().year();
    int text = 0;
    // Every day of the local current year is measured at noon, 365 or 366 strings, and the widest
    // advance in the line's own font is kept.
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
        text = std::max(text, metrics.horizontalAdvance(formatter.stringFromDate(QDateTime(day, QTime(12, 0)))));
    const QMargins margins = dateLine->contentsMargins();
    // The header's buttons and margins, the line itself taking no room of its own.
    int width = header->minimumSize().width() + text + margins.left() + margins.right() + 2 * dateLine->margin()
        + DateLineSlack;
    // Each opening width that either split reports adds that width plus one divider. With opening
    // widths {200} and {300} and 1-pixel dividers, 502 is added, giving 886 in the example above.
    const SplitViewControllerBase *splits[] = { m_splitViewController, m_noteSplitViewController };
    for (const SplitViewControllerBase *split : splits) {
        for (const int pane : split->openingWidths())
            width += pane + split->dividerWidth();
    }
    return width;
}

std::optional<QString> WindowController::selectedFolderIdentifier() const
{
    // The sidebar holds the selected journal, and the window only passes it on.
    return m_sourceViewController->selectedFolderIdentifier();
}

void WindowController::selectFolderWithIdentifier(const QString &folderIdentifier)
{
    m_sourceViewController->selectFolderWithIdentifier(folderIdentifier);
}

qint64 WindowController::numberOfSelectedNotes() const
{
    // These are counts and identifiers of the list's selection, not of what the editor shows.
    return m_listViewController->numberOfSelectedNotes();
}

QStringList WindowController::selectedNoteIdentifiers() const
{
    return m_listViewController->selectedNoteIdentifiers();
}

void WindowController::newNote()
{
    // A new entry from the window's own command takes the same path as the list's request.
    listViewControllerNewNote(m_listViewController);
}

// The sidebar's reports

void WindowController::sourceViewControllerDidSelectFoldersWithIdentifiers(
    SourceViewController *sidebar, const QStringList &folderIdentifiers)
{
    Q_UNUSED(sidebar);
    // An empty list changes nothing. From several identifiers, only the first becomes the list's
    // journal.
    if (folderIdentifiers.isEmpty())
        return;
    // The represented folder is set before the filter is updated for the same identifier, and then
    // the kept state is marked stale.
    m_listViewController->setRepresentedFolderIdentifier(folderIdentifiers.first());
    m_listViewController->updateFilterPredicateForFolderWithIdentifier(folderIdentifiers.first(), true);
    invalidateRestorableState();
}

void WindowController::sourceViewControllerDidDeselectAll(SourceViewController *sidebar)
{
    Q_UNUSED(sidebar);
    // With no journal selected, both the represented folder and the filter get nullopt.
    m_listViewController->setRepresentedFolderIdentifier(std::nullopt);
    m_listViewController->updateFilterPredicateForFolderWithIdentifier(std::nullopt, true);
    invalidateRestorableState();
}

void WindowController::sourceViewControllerWillStartBulkDatabaseJob(SourceViewController *sidebar)
{
    Q_UNUSED(sidebar);
    // Calls to optimizeForBulkDatabaseJob are paired with calls to deOptimizeForBulkDatabaseJob in
    // the report that follows, so the list leaves bulk mode when the sidebar's job ends.
    m_listViewController->optimizeForBulkDatabaseJob();
}

void WindowController::sourceViewControllerDidEndBulkDatabaseJob(SourceViewController *sidebar)
{
    Q_UNUSED(sidebar);
    m_listViewController->deOptimizeForBulkDatabaseJob();
}

void WindowController::sourceViewControllerExpandedItemStateInOutlineViewChanged(SourceViewController *sidebar)
{
    Q_UNUSED(sidebar);
    invalidateRestorableState();
}

void WindowController::sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(
    SourceViewController *sidebar, const QStringList &noteIdentifiers, const QString &folderIdentifier)
{
    Q_UNUSED(sidebar);
    // Entries dropped on a journal are moved by the list; before windowDidLoad there is no list
    // and nothing moves.
    if (m_listViewController)
        m_listViewController->moveNotesWithIdentifiersToDestinationFolderIdentifier(noteIdentifiers, folderIdentifier);
}

void WindowController::sourceViewControllerSelectNoteWithDateAssigned(
    SourceViewController *sidebar, const QDateTime &date)
{
    Q_UNUSED(sidebar);
    // The editor saves before the list's selection changes. If no entry has that assigned date,
    // the selection stays, but the pane is still chosen again.
    saveEditor();
    if (const std::optional<QString> identifier = m_listViewController->noteIdentifierOfNoteWithAssignedDate(date))
        m_listViewController->selectNotesWithIdentifiersScrollSelectionToVisible({ *identifier }, true);
    swapNoteViewSplitPaneAccordingly();
}

// The entry list's reports and questions

void WindowController::listViewControllerNewNoteInOwnWindow(ListViewController *list)
{
    // Without a host, the request is dropped.
    if (m_host)
        m_host->newNoteAction(list);
}

std::unique_ptr<StoreJob> WindowController::listViewControllerStoreJob(
    ListViewController *list, const QString &activityReason)
{
    // The caller owns the returned job. It is a LongStoreJob bound to the list with the given
    // reason.
    return std::make_unique<LongStoreJob>(list, activityReason);
}

void WindowController::listViewControllerNewNote(ListViewController *list)
{
    NoteViewController *editor = m_noteViewController;
    if (!editor)
        return;
    // The first save stores what the editor shows. If the editor is still dirty after it, the
    // library refused the edits.
    editor->saveRepresentedNote();
    // Edits the library refused go only when the user lets them go.
    if (editor->dirty() && (editor->isSaving() || editor->askToKeepUnsavedEdits()))
        return;
    // The editor is emptied with force, because any edits left were just let go.
    editor->clearRepresentedNoteWithForceForNewNote(true);
    // Stored at once, so that the list shows it straight away.
    editor->setDirty(true);
    // The returned note is the stored blank entry; nullopt means the library refused it.
    const std::optional<Note> note = editor->saveRepresentedNote();
    if (!note) {
        // No blank entry is kept to be added later: the editor goes back to the list's selection.
        editor->clearRepresentedNoteWithForceForNewNote(true);
        editorFollowsListSelection();
        reportNewNoteRefused();
        return;
    }
    // The list is made to show and select the new entry, then the pane and the focus follow, so
    // typing goes straight into its text.
    revealNoteInList(*note);
    swapNoteViewSplitPaneAccordingly();
    m_noteViewController->makeContentTextViewFirstResponder();
    invalidateRestorableState();
}

void WindowController::listViewControllerDidSelectedNoteWithIdentifier(
    ListViewController *list, const QString &identifier)
{
    Q_UNUSED(list);
    // The entry the editor keeps with its unsaved edits, selected again, stays as it is.
    const bool kept = m_noteViewController && m_noteViewController->dirty()
        && m_noteViewController->representedNoteIdentifier() == identifier;
    // editorMayLeave returns false when there is no editor, or when the edits were refused, and
    // then schedules the question. In both cases the editor's entry stays, while the pane and the
    // kept state still follow the selection.
    if (!kept && editorMayLeave())
        m_noteViewController->specifyRepresentedNoteIdentifier(identifier);
    swapNoteViewSplitPaneAccordingly();
    invalidateRestorableState();
}

void WindowController::listViewControllerDidSelectMultipleNotes(ListViewController *list)
{
    // Several entries selected are handled like none: the editor is emptied and
    // swapNoteViewSplitPaneAccordingly picks the placard from the count.
    listViewControllerDidDeselectAll(list);
}

void WindowController::listViewControllerDidDeselectAll(ListViewController *list)
{
    Q_UNUSED(list);
    // A dirty editor is not emptied here; the queued question decides.
    if (editorMayLeave())
        m_noteViewController->clearRepresentedNoteWithForceForNewNote(false);
    swapNoteViewSplitPaneAccordingly();
    invalidateRestorableState();
}

void WindowController::listViewControllerOpenWindowForNoteWithIdentifier(
    ListViewController *list, const QString &identifier)
{
    Q_UNUSED(list);
    // Without a delegate, no entry window is opened.
    if (m_delegate)
        m_delegate->windowControllerOpenWindowForNoteWithIdentifier(this, identifier);
}

bool WindowController::listViewControllerIsFolderListVisible()
{
    const SplitViewItem *item = sourceSplitViewItem();
    // There is no sidebar item before windowDidLoad, and false is then returned.
    return item && !item->isCollapsed();
}

void WindowController::listViewControllerChangeFolderListVisibility(ListViewController *list, bool visible)
{
    Q_UNUSED(list);
    SplitViewItem *item = sourceSplitViewItem();
    // The item is changed only when its state differs from the one wanted. A collapsed sidebar
    // with visible true gives setCollapsed(false, true); a shown one with visible false gives
    // setCollapsed(true, true).
    if (item && item->isCollapsed() == visible)
        item->setCollapsed(!visible, true);
}

void WindowController::listViewControllerTagFilterChanged(ListViewController *list)
{
    // The editor is saved and the selection is read before the reload, which may change both the
    // listed entries and the selection.
    saveEditor();
    const QStringList selected = list->selectedNoteIdentifiers();
    list->reloadDataSource(false);
    // The list selects those still listed; with none of them listed it leaves its selection alone.
    if (!selected.isEmpty())
        list->selectNotesWithIdentifiersScrollSelectionToVisible(selected, true);
    swapNoteViewSplitPaneAccordingly();
    invalidateRestorableState();
}

// The editor's reports

void WindowController::noteViewControllerDidDeleteNote(NoteViewController *editor)
{
    Q_UNUSED(editor);
    // After a delete from the editor, the list's selection decides which pane shows.
    swapNoteViewSplitPaneAccordingly();
}

bool WindowController::noteViewControllerOwnsWindow(NoteViewController *editor)
{
    Q_UNUSED(editor);
    // The editor here is a pane of the viewer, so it never owns this window.
    return false;
}

// Kept state

void WindowController::encodeRestorableState(KeyedArchive &coder) const
{
    // While covered, the snapshot taken when the shield went up, or the restored state, is written
    // key by key instead of the live panes.
    if (m_coveredState) {
        for (const QString &key : m_coveredState->keys())
            coder.setValue(key, m_coveredState->value(key));
        return;
    }
    const ListViewController &list = *m_listViewController;
    // Sort and search enums are stored as raw integers and mapped back by the matching
    // FromRawValue functions.
    coder.setValue(StateKeys::selectedSortField, rawValue(list.selectedSortField()));
    coder.setValue(StateKeys::selectedSortDirection, rawValue(list.selectedSortDirection()));
    coder.setValue(StateKeys::expandedFolderIdentifiers, m_sourceViewController->expandedFolderIdentifiers());
    // The key is left out when no journal is selected, so a restore then selects none.
    if (const std::optional<QString> folder = m_sourceViewController->selectedFolderIdentifier())
        coder.setValue(StateKeys::selectedFolderIdentifier, *folder);
    coder.setValue(StateKeys::selectedSearchField, rawValue(list.selectedSearchField()));
    coder.setValue(StateKeys::selectedSearchType, rawValue(list.selectedSearchType()));
    coder.setValue(StateKeys::searchQuery, list.searchQuery());
    coder.setValue(StateKeys::selectedNoteIdentifiers, list.selectedNoteIdentifiers());

    // The journal outline also when no pane holds the focus.
    FirstResponderOptions focus = FirstResponderOptions::SourceList;
    // Checked in this order, the search field wins over the list, and the list over the editor's
    // text.
    if (list.isSearchFieldFirstResponder())
        focus = FirstResponderOptions::SearchField;
    else if (list.isListViewFirstResponder())
        focus = FirstResponderOptions::NotesList;
    else if (m_noteViewController && m_noteViewController->isContentTextViewFirstResponder())
        focus = FirstResponderOptions::NoteTextView;
    // The option is written as an integer, read back by firstResponderOptionFromRawValue.
    coder.setValue(StateKeys::firstResponder, qint64(focus));
}

void WindowController::restoreState(const KeyedArchive &coder)
{
    ListViewController &list = *m_listViewController;

    // Sort field and direction are applied only together: a missing or unknown value for either
    // leaves the list's sort as it is.
    const std::optional<qint64> sortField = coder.optionalInteger(StateKeys::selectedSortField);
    const std::optional<qint64> sortDirection = coder.optionalInteger(StateKeys::selectedSortDirection);
    const std::optional<SortField> field = sortField ? sortFieldFromRawValue(*sortField) : std::nullopt;
    const std::optional<SortDirection> direction
        = sortDirection ? sortDirectionFromRawValue(*sortDirection) : std::nullopt;
    // The list gets both sort parts in one call.
    if (field && direction)
        list.setSortFieldDirection(*field, *direction);

    // Expanded before the selection, which expands the selected journal's parents itself.
    if (const std::optional<QStringList> expanded = coder.stringList(StateKeys::expandedFolderIdentifiers))
        m_sourceViewController->restoreExpandedStateWithFolderIdentifiers(*expanded);
    // A missing key leaves the sidebar's selection as it is.
    if (const std::optional<QString> folder = coder.optionalString(StateKeys::selectedFolderIdentifier))
        m_sourceViewController->selectFolderWithIdentifier(*folder);

    // After the journal, whose selection empties the search field.
    const std::optional<qint64> searchField = coder.optionalInteger(StateKeys::selectedSearchField);
    const std::optional<qint64> searchType = coder.optionalInteger(StateKeys::selectedSearchType);
    const std::optional<QString> query = coder.optionalString(StateKeys::searchQuery);
    const std::optional<SearchField> searchFieldCase
        = searchField ? searchFieldFromRawValue(*searchField) : std::nullopt;
    const std::optional<SearchType> searchTypeCase = searchType ? searchTypeFromRawValue(*searchType) : std::nullopt;
    // The search is set only when field, type and query are all present and valid; otherwise the
    // emptied search field stays.
    if (searchFieldCase && searchTypeCase && query)
        list.setSearchFieldSearchTypeSearchQuery(*searchFieldCase, *searchTypeCase, *query);

    // In the restored journal and search.
    if (const std::optional<QStringList> notes = coder.stringList(StateKeys::selectedNoteIdentifiers);
        notes && !notes->isEmpty())
        list.selectNotesWithIdentifiersScrollSelectionToVisible(*notes, false);

    // An unknown raw value gives nullopt, and the focus is then not moved.
    const std::optional<qint64> focusValue = coder.optionalInteger(StateKeys::firstResponder);
    const std::optional<FirstResponderOptions> focus
        = focusValue ? firstResponderOptionFromRawValue(*focusValue) : std::nullopt;
    // A window restored while covered writes back exactly this state until it is uncovered, and
    // its focus waits in m_focusAfterUncovering.
    if (privacyShieldView()) {
        // Under the shield nothing takes the focus; it goes back once the window is uncovered, and
        // the state stays the one restored until then.
        m_coveredState = coder;
        m_focusAfterUncovering = focus;
        return;
    }
    // Without a valid kept focus, the list keeps the focus windowDidLoad gave it.
    if (focus)
        restoreFocus(*focus);
}

void WindowController::restoreFocus(FirstResponderOptions focus)
{
    ListViewController &list = *m_listViewController;
    // Each case hands the keyboard to one pane. The text view case needs an editor and otherwise
    // does nothing.
    switch (focus) {
    case FirstResponderOptions::SourceList:
        m_sourceViewController->makeOutlineViewFirstResponder();
        break;
    case FirstResponderOptions::SearchField:
        list.makeSearchFieldFirstResponder();
        break;
    case FirstResponderOptions::NotesList:
        list.makeListViewFirstResponder();
        break;
    case FirstResponderOptions::NoteTextView:
        if (m_noteViewController)
            m_noteViewController->makeContentTextViewFirstResponder();
        break;
    }
}

void WindowController::invalidateRestorableState()
{
    // The restoration service is told the state is stale; the writing itself goes through
    // encodeRestorableState.
    WindowRestoration::shared().invalidateRestorableState(this);
}

SplitViewItem *WindowController::sourceSplitViewItem() const
{
    // Null before windowDidLoad has found the split, or when the sidebar is not among the split's
    // items.
    return m_splitViewController ? m_splitViewController->splitViewItemForViewController(m_sourceViewController)
                                 : nullptr;
}

void WindowController::moveSelectedNotesToFolderWithIdentifier(const QString &folderIdentifier)
{
    // Both work on the list's current selection, not on the entry in the editor.
    m_listViewController->moveSelectedNotesToFolderWithIdentifier(folderIdentifier);
}

void WindowController::copySelectedNotesToFolderWithIdentifier(const QString &folderIdentifier)
{
    m_listViewController->copySelectedNotesToFolderWithIdentifier(folderIdentifier);
}

// Commands

void WindowController::newFolderAction(QObject *sender)
{
    // Each command here is handed to the WindowCommands made in the constructor, which holds this
    // window by reference.
    m_commands->newFolderAction(sender);
}

void WindowController::toggleFolderListAction(QObject *sender)
{
    m_commands->toggleFolderListAction(sender);
}

void WindowController::saveNoteAction(QObject *sender)
{
    m_commands->saveNoteAction(sender);
}

void WindowController::sortByAction(const QAction *sender)
{
    m_commands->sortByAction(sender);
}

void WindowController::deleteAction(QObject *sender)
{
    m_commands->deleteAction(sender);
}

void WindowController::emptyTrashAction(QObject *sender)
{
    m_commands->emptyTrashAction(sender);
}

void WindowController::importAction(QObject *sender)
{
    m_commands->importAction(sender);
}

void WindowController::exportAction(QObject *sender)
{
    m_commands->exportAction(sender);
}

void WindowController::importFiles(const QStringList &paths)
{
    m_commands->importFiles(paths);
}

void WindowController::exportNotes(const QStringList &noteIdentifiers, const QString &folder)
{
    m_commands->exportNotes(noteIdentifiers, folder);
}

bool WindowController::printSelectedNotes(QPrinter &printer)
{
    return m_commands->printSelectedNotes(printer);
}

bool WindowController::validateMenuItem(QAction *item)
{
    // The item's enabled state, title and check mark are set by WindowCommands.
    return m_commands->validateMenuItem(item);
}

bool WindowController::performMenuItem(QAction *item)
{
    return m_commands->performMenuItem(item);
}

bool WindowController::windowShouldClose()
{
    // While the shields show, no viewer window closes.
    if (privacyShieldsShowing())
        return false;
    // An entry that cannot be saved keeps the window open unless the user lets the edits go.
    return !m_noteViewController || m_noteViewController->saveRepresentedNoteBeforeClosing();
}

void WindowController::windowWillClose()
{
    // The editor saves before the list cleans up. Then restoration is told, and last the
    // notification goes out with this window as its object.
    saveEditor();
    m_listViewController->cleanupBeforeWindowCloses();
    WindowRestoration::shared().windowWillClose(this);
    NotificationCenter::defaultCenter().post(WindowNotifications::WillClose, this);
}

void WindowController::windowDidBecomeKey()
{
    // The shield's controls show only in the key window.
    if (privacyShieldView())
        m_shieldCover->showControls();
}

void WindowController::windowDidResignKey()
{
    // Leaving the window is a save occasion of its own. The editor may tell the user of a refusal,
    // where saveEditor does not.
    if (m_noteViewController)
        m_noteViewController->saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::WindowLeft);
    if (privacyShieldView())
        m_shieldCover->hideControls();
}

QWidget *WindowController::privacyShieldView() const
{
    // Null when there is no cover or the cover is not up.
    return m_shieldCover ? m_shieldCover->shield() : nullptr;
}

NoteManager &WindowController::store() const
{
    // Without a host, the shared NoteManager is used.
    return m_host ? m_host->store() : NoteManager::shared();
}

bool WindowController::privacyShieldsShowing() const
{
    // The host decides for every window; a window with no host never counts as shielded.
    return m_host && m_host->privacyShieldsShowing();
}

void WindowController::showPrivacyShield()
{
    // Nothing happens without a cover, with the shield already up, or before the window has its
    // content.
    if (!m_shieldCover || m_shieldCover->shield() || !centralWidget())
        return;
    // A window on show keeps its state as it is now: until uncovered it writes this state, whatever
    // happens beneath. A window not shown yet gets its state under the shield (restored or new).
    if (isVisible()) {
        KeyedArchive state;
        encodeRestorableState(state);
        m_coveredState = state;
    }
    // The focus widget is kept to be given back on uncovering. A restored focus from an earlier
    // cover is dropped so it cannot win over this one.
    m_coveredFocus = focusWidget();
    m_focusAfterUncovering.reset();
    m_shieldCover->cover();
}

void WindowController::hidePrivacyShield()
{
    // uncover() returns false when nothing was covered, and then nothing else changes.
    if (!m_shieldCover || !m_shieldCover->uncover())
        return;
    // Once the snapshot is dropped, encodeRestorableState writes the live panes again.
    m_coveredState.reset();
    // A focus restored while covered wins over the one kept on covering. std::exchange clears it
    // before restoreFocus runs.
    if (m_focusAfterUncovering)
        restoreFocus(*std::exchange(m_focusAfterUncovering, std::nullopt));
    else if (m_coveredFocus)
        m_coveredFocus->setFocus(Qt::OtherFocusReason);
    // The kept focus widget is forgotten in both cases.
    m_coveredFocus = nullptr;
}

void WindowController::windowWillMiniaturize()
{
    // Like resigning key, miniaturizing is a save that may tell the user of a refusal.
    if (m_noteViewController)
        m_noteViewController->saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::WindowLeft);
}

void WindowController::sourceCollapsedChanged(bool collapsed)
{
    // The button's position follows whether the sidebar shows, the opposite of collapsed.
    m_listViewController->adjustListSettingsButtonPosition(!collapsed);
}

void WindowController::saveEditor()
{
    if (m_noteViewController)
        m_noteViewController->saveRepresentedNote();
}

bool WindowController::editorMayLeave()
{
    // Without an editor, false is returned, so callers never touch a missing editor.
    if (!m_noteViewController)
        return false;
    saveEditor();
    // A clean editor after saving may leave at once, and true is returned.
    if (!m_noteViewController->dirty())
        return true;
    // Not asked here, in the middle of a selection change or of the store's notifications: once
    // they are over.
    if (!m_unsavedEditsQuestionPending) {
        m_unsavedEditsQuestionPending = true;
        QMetaObject::invokeMethod(this, &WindowController::resolveUnsavedEdits, Qt::QueuedConnection);
    }
    return false;
}

void WindowController::resolveUnsavedEdits()
{
    // The pending flag is cleared on every path out, so a later refusal can queue a new question.
    NoteViewController *editor = m_noteViewController;
    // Under the shields, or while a save runs, the edits simply stay; nothing is asked.
    if (isClosed() || !editor || privacyShieldsShowing() || editor->isSaving()) {
        m_unsavedEditsQuestionPending = false;
        return;
    }
    // Space may be back by now.
    editor->saveRepresentedNote();
    // Reports that come while the question is up wait for its answer.
    const bool kept = editor->dirty() && editor->askToKeepUnsavedEdits();
    m_unsavedEditsQuestionPending = false;
    // Edits let go are replaced by the list's current selection, or by an empty editor.
    if (!kept) {
        editorFollowsListSelection();
        return;
    }
    // The list selects the entry again where it shows it.
    if (const std::optional<QString> identifier = editor->representedNoteIdentifier())
        m_listViewController->selectNotesWithIdentifiersScrollSelectionToVisible({ *identifier }, true);
    swapNoteViewSplitPaneAccordingly();
}

void WindowController::editorFollowsListSelection()
{
    const QStringList selected = m_listViewController->selectedNoteIdentifiers();
    // With exactly one entry selected, the editor shows it, and is reloaded only when it shows
    // another. With none or several, it is emptied without force.
    if (selected.size() == 1) {
        if (m_noteViewController->representedNoteIdentifier() != selected.first())
            m_noteViewController->specifyRepresentedNoteIdentifier(selected.first());
    } else {
        m_noteViewController->clearRepresentedNoteWithForceForNewNote(false);
    }
    swapNoteViewSplitPaneAccordingly();
    invalidateRestorableState();
}

void WindowController::revealNoteInList(const Note &note)
{
    ListViewController &list = *m_listViewController;
    // The entry counts as revealed only when it is the sole selection after the list has tried to
    // select it.
    const auto selected = [&list, &note] {
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ note.identifier }, true);
        return list.selectedNoteIdentifiers() == QStringList { note.identifier };
    };
    // Each step below widens the list only as far as needed and stops as soon as the entry is
    // selected.
    if (selected())
        return;
    // Without the search, in its own journal, then without the filters that still hide it.
    if (!list.searchQuery().isEmpty()) {
        // The filter is applied again for the list's own journal, which leaves the search out.
        list.updateFilterPredicateForFolderWithIdentifier(list.representedFolderIdentifier(), true);
        if (selected())
            return;
    }
    // Another journal is selected only when the entry's journal differs from the sidebar's
    // selection.
    if (m_sourceViewController->selectedFolderIdentifier() != note.folderIdentifier) {
        m_sourceViewController->selectFolderWithIdentifier(note.folderIdentifier);
        if (selected())
            return;
    }
    if (list.filterFavorites()) {
        // favoriteAction is called only while the favorites filter is on, and so switches it off.
        list.favoriteAction();
        if (selected())
            return;
    }
    // The tag filter is emptied and the list told of the change. The result of this last attempt
    // is not checked: if the entry is still hidden, it is left unselected.
    if (list.filterTagAssignmentLog().count() > 0) {
        list.filterTagAssignmentLog().removeAll();
        list.tagViewControllerTagAssignmentsChanged();
        selected();
    }
}

void WindowController::reportNewNoteRefused()
{
    // The alert shows as a sheet on this window with no answer handler, so nothing follows its
    // dismissal.
    Alert alert;
    alert.setMessageText(ViewerTexts::viewer("new-entry-failed-alert.message", "The new entry could not be made."));
    alert.setInformativeText(ViewerTexts::viewer(
        "new-entry-failed-alert.information", "The journal library did not take it; the disk may be full."));
    alert.beginSheetModal(this, {});
}
