// SPDX-License-Identifier: MIT
#include "viewer/WindowController.h"

#include "editor/NoteViewController.h"
#include "editor/WindowCover.h"
#include "list/ListTypes.h"
#include "list/ListViewController.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "platform/widgets/WindowNotifications.h"
#include "shared/WindowIdentifiers.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "viewer/LongStoreJob.h"
#include "viewer/NewFolderViewController.h"
#include "viewer/NoteExport.h"
#include "viewer/NoteImport.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/PlacardViewController.h"
#include "viewer/PrintNoteView.h"
#include "viewer/SourceViewController.h"
#include "viewer/SplitViewController.h"
#include "viewer/ViewerHost.h"
#include "viewer/ViewerStoryboard.h"
#include "weather/VLWeather.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPrinter>
#include <QScreen>
#include <QWindow>

namespace {

// Shared by every viewer window of the run: the first one is placed at the top left of the
// screen's available area, each later one cascades from where the one before it answered.
bool firstWindow = true;
QPoint cascadePoint;

// How far each new window cascades from the one before.
constexpr int CascadeOffset = 22;

// Emptying a larger Trash shows a progress sheet.
constexpr qint64 EmptyTrashSheetThreshold = 100;

QString applicationText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString viewerText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Viewer"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// A localised format with its one "%ld" replaced by the count in the user's locale.
QString withCount(const QString &format, qint64 count)
{
    const qsizetype at = format.indexOf(QLatin1String("%ld"));
    return at < 0 ? format : format.left(at) + QLocale().toString(count) + format.mid(at + 3);
}

// A localised format with each "%@" replaced by the next argument, in one pass, so that "%@" inside
// an argument stays as it is.
QString fillFormat(const QString &format, const QStringList &arguments)
{
    QString text;
    qsizetype from = 0;
    for (const QString &argument : arguments) {
        const qsizetype at = format.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text += format.mid(from, at - from) + argument;
        from = at + 2;
    }
    return text + format.mid(from);
}

QString failureText(NoteImport::Failure failure)
{
    switch (failure) {
    case NoteImport::Failure::Unreadable:
        return viewerText("import-files-failed-alert.reason.unreadable", "the file could not be read");
    case NoteImport::Failure::NotText:
        return viewerText("import-files-failed-alert.reason.not-text", "not a text file");
    case NoteImport::Failure::TooLarge:
        return viewerText("import-files-failed-alert.reason.too-large", "too large");
    case NoteImport::Failure::Damaged:
        return viewerText("import-files-failed-alert.reason.damaged", "damaged");
    case NoteImport::Failure::NotStored:
        return viewerText("import-files-failed-alert.reason.not-stored", "the journal library did not take it");
    }
    return QString();
}

QString jobRefusedInformation()
{
    return viewerText("entries-job-failed-alert.information",
        "The journal library did not take the change. Nothing was changed; try again in a moment.");
}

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
const QString selectedSortField = QStringLiteral("selectedSortField");
const QString selectedSortDirection = QStringLiteral("selectedSortDirection");
const QString expandedFolderIdentifiers = QStringLiteral("expandedFolderIdentifiers");
const QString selectedFolderIdentifier = QStringLiteral("selectedFolderIdentifier");
const QString selectedSearchField = QStringLiteral("selectedSearchField");
const QString selectedSearchType = QStringLiteral("selectedSearchType");
const QString searchQuery = QStringLiteral("searchQuery");
const QString selectedNoteIdentifiers = QStringLiteral("selectedNoteIdentifiers");
const QString firstResponder = QStringLiteral("firstResponder");
}

}

WindowControllerDelegate::~WindowControllerDelegate() = default;

std::optional<WindowController::FirstResponderOptions> WindowController::firstResponderOptionFromRawValue(
    qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return FirstResponderOptions(rawValue);
}

WindowController::WindowController(ViewerHost *host, QWidget *parent)
    : QMainWindow(parent)
    , m_host(host)
    , m_shieldCover(host ? host->makeWindowCover(this) : nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

WindowController::~WindowController()
{
    // The panes go with the window's widgets, after this controller: they report to it no more.
    if (m_sourceViewController)
        m_sourceViewController->setDelegate(nullptr);
    if (m_listViewController) {
        m_listViewController->setDelegate(nullptr);
        disconnect(m_listViewController, nullptr, this, nullptr);
    }
    if (m_noteViewController) {
        m_noteViewController->setDelegate(nullptr);
        disconnect(m_noteViewController, nullptr, this, nullptr);
    }
    if (SplitViewItem *item = sourceSplitViewItem())
        disconnect(item, nullptr, this, nullptr);
    // The placards not standing in the pane are ours; the one that does goes with its split.
    for (PlacardViewController *placard : { m_noSelectionViewController, m_multipleSelectionViewController }) {
        if (placard && !placard->parent())
            delete placard;
    }
    if (m_noteViewController && !m_noteViewController->parent())
        delete m_noteViewController;
}

void WindowController::windowDidLoad()
{
    if (m_loaded)
        return;
    m_loaded = true;

    // The storyboard must supply the splits and the panes: without them the window cannot work.
    m_splitViewController = qobject_cast<SplitViewController *>(centralWidget());
    if (m_splitViewController) {
        m_sourceViewController = qobject_cast<SourceViewController *>(m_splitViewController->sourceViewController());
        m_noteSplitViewController = m_splitViewController->noteSplitViewController();
    }
    if (m_noteSplitViewController)
        m_listViewController = qobject_cast<ListViewController *>(m_noteSplitViewController->listViewController());
    if (!m_sourceViewController || !m_listViewController)
        qFatal("The viewer window has no split view controller with its sidebar, list and editor pane");

    swapFillerControllerForNoteWindowController();

    m_sourceViewController->setDelegate(this);
    m_listViewController->setDelegate(this);
    if (m_noteViewController)
        m_noteViewController->setDelegate(this);

    // The title shows only the edited mark, in front of the program's name: the desktop adds its
    // " — Larkway" to any title that does not end with the name.
    setWindowTitle(QStringLiteral("[*]Larkway"));

    if (m_noteViewController)
        connect(m_noteViewController, &NoteViewController::dirtyChanged, this, &QWidget::setWindowModified);
    if (SplitViewItem *item = sourceSplitViewItem())
        connect(item, &SplitViewItem::collapsedChanged, this, &WindowController::sourceCollapsedChanged);
    // The list keeps its sort and search in the window's state.
    connect(m_listViewController, &ListViewController::restorableStateInvalidated, this,
        &WindowController::invalidateRestorableState);

    swapNoteViewSplitPaneAccordingly();
    placeWindow();

    // The weather service starts with the first viewer window of the run.
    VLWeather::sharedWeather();
}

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
    if (items.size() > 1) {
        QWidget *filler = items.at(1)->viewController();
        m_noteSplitViewController->removeSplitViewItem(items.at(1));
        // The filler only held the place.
        if (filler && !filler->parent())
            filler->deleteLater();
    }
    m_noteSplitViewController->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(editor), 1);
    m_noteViewController = editor;
}

void WindowController::swapNoteViewSplitPaneAccordingly()
{
    if (!m_noSelectionViewController) {
        m_noSelectionViewController = makePlacard(
            QStringLiteral("NoSelectionIcon"), viewerText("no-selection-placard.label", "No Entry Selected"));
    }
    if (!m_multipleSelectionViewController) {
        m_multipleSelectionViewController = makePlacard(QStringLiteral("MultipleSelectionIcon"),
            viewerText("multiple-selection-placard.label", "Multiple Entries Selected"));
    }
    if (!m_noSelectionViewController || !m_multipleSelectionViewController)
        return;

    const qint64 selected = numberOfSelectedNotes();
    QWidget *wanted = selected == 1 ? m_noteViewController
        : selected == 0             ? static_cast<QWidget *>(m_noSelectionViewController)
                                    : static_cast<QWidget *>(m_multipleSelectionViewController);
    if (!wanted || m_noteSplitViewController->splitViewItemForViewController(wanted))
        return;
    const QList<SplitViewItem *> items = m_noteSplitViewController->splitViewItems();
    if (items.size() > 1)
        m_noteSplitViewController->removeSplitViewItem(items.at(1));
    m_noteSplitViewController->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(wanted), 1);
}

void WindowController::placeWindow()
{
    const QSizeF size = defaultViewerWindowSize();
    const QSize windowSize(qRound(size.width()), qRound(size.height()));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, windowSize.width(), windowSize.height());
    // Positions go to the frame (move), sizes to the content (resize): under a window manager the
    // title bar then lands inside the area instead of above it.
    resize(windowSize);
    if (firstWindow) {
        // The top left corner of the available area: its own x, so that the window stays clear of a
        // panel on the left and on the main screen.
        move(visible.topLeft());
        firstWindow = false;
    }
    // Cascading from (0, 0) leaves the window where it is; else its corner goes to the point, back to
    // the top left of the area when the corner would leave the area. The answer, where the next
    // window goes, lies down and right of the corner.
    if (!cascadePoint.isNull()) {
        QPoint topLeft = cascadePoint;
        if (!visible.adjusted(0, 0, -CascadeOffset, -CascadeOffset).contains(topLeft))
            topLeft = visible.topLeft();
        move(topLeft);
    }
    cascadePoint = pos() + QPoint(CascadeOffset, CascadeOffset);
}

std::optional<QString> WindowController::selectedFolderIdentifier() const
{
    return m_sourceViewController->selectedFolderIdentifier();
}

void WindowController::selectFolderWithIdentifier(const QString &folderIdentifier)
{
    m_sourceViewController->selectFolderWithIdentifier(folderIdentifier);
}

qint64 WindowController::numberOfSelectedNotes() const
{
    return m_listViewController->numberOfSelectedNotes();
}

QStringList WindowController::selectedNoteIdentifiers() const
{
    return m_listViewController->selectedNoteIdentifiers();
}

void WindowController::newNote()
{
    listViewControllerNewNote(m_listViewController);
}

// The sidebar's reports

void WindowController::sourceViewControllerDidSelectFoldersWithIdentifiers(
    SourceViewController *sidebar, const QStringList &folderIdentifiers)
{
    Q_UNUSED(sidebar);
    if (folderIdentifiers.isEmpty())
        return;
    m_listViewController->setRepresentedFolderIdentifier(folderIdentifiers.first());
    m_listViewController->updateFilterPredicateForFolderWithIdentifier(folderIdentifiers.first(), true);
    invalidateRestorableState();
}

void WindowController::sourceViewControllerDidDeselectAll(SourceViewController *sidebar)
{
    Q_UNUSED(sidebar);
    m_listViewController->setRepresentedFolderIdentifier(std::nullopt);
    m_listViewController->updateFilterPredicateForFolderWithIdentifier(std::nullopt, true);
    invalidateRestorableState();
}

void WindowController::sourceViewControllerWillStartBulkDatabaseJob(SourceViewController *sidebar)
{
    Q_UNUSED(sidebar);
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
    if (m_listViewController)
        m_listViewController->moveNotesWithIdentifiersToDestinationFolderIdentifier(noteIdentifiers, folderIdentifier);
}

void WindowController::sourceViewControllerSelectNoteWithDateAssigned(
    SourceViewController *sidebar, const QDateTime &date)
{
    Q_UNUSED(sidebar);
    saveEditor();
    if (const std::optional<QString> identifier = m_listViewController->noteIdentifierOfNoteWithAssignedDate(date))
        m_listViewController->selectNotesWithIdentifiersScrollSelectionToVisible({ *identifier }, true);
    swapNoteViewSplitPaneAccordingly();
}

// The entry list's reports and questions

void WindowController::listViewControllerNewNoteInOwnWindow(ListViewController *list)
{
    if (m_host)
        m_host->newNoteAction(list);
}

std::unique_ptr<StoreJob> WindowController::listViewControllerStoreJob(
    ListViewController *list, const QString &activityReason)
{
    return std::make_unique<LongStoreJob>(list, activityReason);
}

void WindowController::listViewControllerNewNote(ListViewController *list)
{
    if (!m_noteViewController)
        return;
    m_noteViewController->saveRepresentedNote();
    m_noteViewController->clearRepresentedNoteWithForceForNewNote(true);
    // Stored at once, so that the list shows it straight away.
    m_noteViewController->setDirty(true);
    m_noteViewController->saveRepresentedNote();
    if (const std::optional<QString> identifier = m_noteViewController->representedNoteIdentifier())
        list->selectNotesWithIdentifiersScrollSelectionToVisible({ *identifier }, true);
    swapNoteViewSplitPaneAccordingly();
    m_noteViewController->makeContentTextViewFirstResponder();
    invalidateRestorableState();
}

void WindowController::listViewControllerDidSelectedNoteWithIdentifier(
    ListViewController *list, const QString &identifier)
{
    Q_UNUSED(list);
    saveEditor();
    if (m_noteViewController)
        m_noteViewController->specifyRepresentedNoteIdentifier(identifier);
    swapNoteViewSplitPaneAccordingly();
    invalidateRestorableState();
}

void WindowController::listViewControllerDidSelectMultipleNotes(ListViewController *list)
{
    listViewControllerDidDeselectAll(list);
}

void WindowController::listViewControllerDidDeselectAll(ListViewController *list)
{
    Q_UNUSED(list);
    saveEditor();
    if (m_noteViewController)
        m_noteViewController->clearRepresentedNoteWithForceForNewNote(false);
    swapNoteViewSplitPaneAccordingly();
    invalidateRestorableState();
}

void WindowController::listViewControllerOpenWindowForNoteWithIdentifier(
    ListViewController *list, const QString &identifier)
{
    Q_UNUSED(list);
    if (m_delegate)
        m_delegate->windowControllerOpenWindowForNoteWithIdentifier(this, identifier);
}

bool WindowController::listViewControllerIsFolderListVisible()
{
    const SplitViewItem *item = sourceSplitViewItem();
    return item && !item->isCollapsed();
}

void WindowController::listViewControllerChangeFolderListVisibility(ListViewController *list, bool visible)
{
    Q_UNUSED(list);
    SplitViewItem *item = sourceSplitViewItem();
    if (item && item->isCollapsed() == visible)
        item->setCollapsed(!visible, true);
}

void WindowController::listViewControllerTagFilterChanged(ListViewController *list)
{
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
    swapNoteViewSplitPaneAccordingly();
}

bool WindowController::noteViewControllerOwnsWindow(NoteViewController *editor)
{
    Q_UNUSED(editor);
    return false;
}

// Kept state

void WindowController::encodeRestorableState(KeyedArchive &coder) const
{
    if (m_coveredState) {
        for (const QString &key : m_coveredState->keys())
            coder.setValue(key, m_coveredState->value(key));
        return;
    }
    const ListViewController &list = *m_listViewController;
    coder.setValue(StateKeys::selectedSortField, rawValue(list.selectedSortField()));
    coder.setValue(StateKeys::selectedSortDirection, rawValue(list.selectedSortDirection()));
    coder.setValue(StateKeys::expandedFolderIdentifiers, m_sourceViewController->expandedFolderIdentifiers());
    if (const std::optional<QString> folder = m_sourceViewController->selectedFolderIdentifier())
        coder.setValue(StateKeys::selectedFolderIdentifier, *folder);
    coder.setValue(StateKeys::selectedSearchField, rawValue(list.selectedSearchField()));
    coder.setValue(StateKeys::selectedSearchType, rawValue(list.selectedSearchType()));
    coder.setValue(StateKeys::searchQuery, list.searchQuery());
    coder.setValue(StateKeys::selectedNoteIdentifiers, list.selectedNoteIdentifiers());

    // The journal outline also when no pane holds the focus.
    FirstResponderOptions focus = FirstResponderOptions::SourceList;
    if (list.isSearchFieldFirstResponder())
        focus = FirstResponderOptions::SearchField;
    else if (list.isListViewFirstResponder())
        focus = FirstResponderOptions::NotesList;
    else if (m_noteViewController && m_noteViewController->isContentTextViewFirstResponder())
        focus = FirstResponderOptions::NoteTextView;
    coder.setValue(StateKeys::firstResponder, qint64(focus));
}

void WindowController::restoreState(const KeyedArchive &coder)
{
    ListViewController &list = *m_listViewController;

    const std::optional<qint64> sortField = coder.optionalInteger(StateKeys::selectedSortField);
    const std::optional<qint64> sortDirection = coder.optionalInteger(StateKeys::selectedSortDirection);
    const std::optional<SortField> field = sortField ? sortFieldFromRawValue(*sortField) : std::nullopt;
    const std::optional<SortDirection> direction
        = sortDirection ? sortDirectionFromRawValue(*sortDirection) : std::nullopt;
    if (field && direction)
        list.setSortFieldDirection(*field, *direction);

    // Expanded before the selection, which expands the selected journal's parents itself.
    if (const std::optional<QStringList> expanded = coder.stringList(StateKeys::expandedFolderIdentifiers))
        m_sourceViewController->restoreExpandedStateWithFolderIdentifiers(*expanded);
    if (const std::optional<QString> folder = coder.optionalString(StateKeys::selectedFolderIdentifier))
        m_sourceViewController->selectFolderWithIdentifier(*folder);

    // After the journal, whose selection empties the search field.
    const std::optional<qint64> searchField = coder.optionalInteger(StateKeys::selectedSearchField);
    const std::optional<qint64> searchType = coder.optionalInteger(StateKeys::selectedSearchType);
    const std::optional<QString> query = coder.optionalString(StateKeys::searchQuery);
    const std::optional<SearchField> searchFieldCase
        = searchField ? searchFieldFromRawValue(*searchField) : std::nullopt;
    const std::optional<SearchType> searchTypeCase = searchType ? searchTypeFromRawValue(*searchType) : std::nullopt;
    if (searchFieldCase && searchTypeCase && query)
        list.setSearchFieldSearchTypeSearchQuery(*searchFieldCase, *searchTypeCase, *query);

    // In the restored journal and search.
    if (const std::optional<QStringList> notes = coder.stringList(StateKeys::selectedNoteIdentifiers);
        notes && !notes->isEmpty())
        list.selectNotesWithIdentifiersScrollSelectionToVisible(*notes, false);

    const std::optional<qint64> focusValue = coder.optionalInteger(StateKeys::firstResponder);
    const std::optional<FirstResponderOptions> focus
        = focusValue ? firstResponderOptionFromRawValue(*focusValue) : std::nullopt;
    if (privacyShieldView()) {
        // Under the shield nothing takes the focus; it goes back once the window is uncovered, and
        // the state stays the one restored until then.
        m_coveredState = coder;
        m_focusAfterUncovering = focus;
        return;
    }
    if (focus)
        restoreFocus(*focus);
}

void WindowController::restoreFocus(FirstResponderOptions focus)
{
    ListViewController &list = *m_listViewController;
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
    WindowRestoration::shared().invalidateRestorableState(this);
}

SplitViewItem *WindowController::sourceSplitViewItem() const
{
    return m_splitViewController ? m_splitViewController->splitViewItemForViewController(m_sourceViewController)
                                 : nullptr;
}

void WindowController::newFolderAction(QObject *sender)
{
    Q_UNUSED(sender);
    QObject *made = ViewerStoryboard::instantiateController(
        ViewerStoryboard::Viewer, NewFolderViewController::StoryboardIdentifier, m_host);
    auto *sheet = qobject_cast<NewFolderViewController *>(made);
    if (!sheet) {
        delete made;
        return;
    }
    sheet->setSelectedFolderIdentifier(m_sourceViewController->selectedFolderIdentifier());
    sheet->presentAsSheetOnPane(m_splitViewController);
}

void WindowController::toggleFolderListAction(QObject *sender)
{
    Q_UNUSED(sender);
    SplitViewItem *item = sourceSplitViewItem();
    if (!item)
        return;
    item->setCollapsed(!item->isCollapsed(), true);
    NotificationCenter::defaultCenter().post(FolderListNotifications::VisibilityChanged, this,
        { { FolderListVisibilityUserInfoKeys::State, item->isCollapsed() } });
}

void WindowController::moveSelectedNotesToFolderWithIdentifier(const QString &folderIdentifier)
{
    m_listViewController->moveSelectedNotesToFolderWithIdentifier(folderIdentifier);
}

void WindowController::copySelectedNotesToFolderWithIdentifier(const QString &folderIdentifier)
{
    m_listViewController->copySelectedNotesToFolderWithIdentifier(folderIdentifier);
}

void WindowController::deleteAction(QObject *sender)
{
    Q_UNUSED(sender);
    const QWidget *focus = focusWidget();
    if (focus && m_sourceViewController->isAncestorOf(focus))
        m_sourceViewController->deleteAction();
    else
        m_listViewController->deleteAction();
}

void WindowController::setBulkHooks(LongStoreJob &job)
{
    QPointer<ListViewController> list(m_listViewController);
    job.setBulkHooks(
        [list] {
            if (list)
                list->optimizeForBulkDatabaseJob();
        },
        [list] {
            if (list)
                list->deOptimizeForBulkDatabaseJob();
        });
}

void WindowController::emptyTrashAction(QObject *sender)
{
    Q_UNUSED(sender);
    const qint64 count = store().trashNoteCount();
    if (count <= 0)
        return;
    // Asked unless switched off: the registered default is on.
    const QVariant ask = UserDefaults::standard().value(UserDefaultsKeys::ShowEmptyTrashConfirmation);
    if (ask.isValid() && !ask.toBool()) {
        emptyTrash();
        return;
    }
    Alert alert;
    alert.setMessageText(withCount(
        viewerText("empty-trash-alert.question", "Are you sure you want to empty the %ld entry(s) in the Trash?"),
        count));
    alert.setInformativeText(viewerText("empty-trash-alert.information",
        "All of the entries in the Trash will be permanently deleted. This action cannot be undone."));
    alert.addButton(viewerText("empty-trash-alert.button.empty", "Empty Trash"));
    alert.addButton(applicationText("generic.button.cancel", "Cancel"));
    alert.setShowsSuppressionButton(true);
    alert.setSuppressionDefaultsKey(UserDefaultsKeys::ShowEmptyTrashConfirmation);
    QPointer<WindowController> self(this);
    alert.beginSheetModal(this, [self](int response) {
        // The Trash is counted again: entries put there while the question was up go too.
        if (response == Alert::FirstButton && self)
            self->emptyTrash();
    });
}

void WindowController::emptyTrash()
{
    NoteManager &store = this->store();
    const qint64 count = store.trashNoteCount();
    LongStoreJob job(this, QStringLiteral("Emptying Trash"));
    if (count > EmptyTrashSheetThreshold)
        job.setSheet(viewerText("empty-trash-progress-sheet.title", "Emptying Trash\u2026"), count);
    setBulkHooks(job);
    const bool emptied = job.run([&store] {
        SaveRequest request;
        request.emptyTrash();
        return store.executeSaveRequest(request);
    });
    if (emptied)
        return;
    Alert alert;
    alert.setMessageText(viewerText("empty-trash-failed-alert.message", "The Trash could not be emptied."));
    alert.setInformativeText(jobRefusedInformation());
    alert.beginSheetModal(this, {});
}

void WindowController::importAction(QObject *sender)
{
    Q_UNUSED(sender);
    OpenPanel panel(this);
    panel.setFileMode(QFileDialog::ExistingFiles);
    // What the text system reads; an .rtfd package is a folder here and is chosen as one item.
    panel.setNameFilters({ viewerText("import-files-panel.filter.text", "Text files (*.txt *.md *.rtf *.rtfd *.html *.htm)"),
        viewerText("import-files-panel.filter.all", "All files (*)") });
    panel.setPackageExtensions({ QStringLiteral("rtfd") });
    panel.setPrompt(viewerText("import-files-panel.button.import", "Import"));
    panel.setWindowTitle(viewerText("import-files-panel.title", "Import Files"));
    panel.setMessage(viewerText("import-files-panel.message", "Select one or more text files to import."));
    if (ModalDialog::run(panel) != 1)
        return;
    importFiles(panel.selectedFiles());
}

void WindowController::importFiles(const QStringList &paths)
{
    NoteManager &store = this->store();
    // The selected journal when it is a regular one, else Unfiled.
    std::optional<QString> target;
    if (const std::optional<QString> selected = selectedFolderIdentifier()) {
        if (const std::optional<Folder> folder = store.folder(*selected); folder && folder->type == FolderType::Regular)
            target = folder->identifier;
    }
    if (!target)
        target = store.unfiledFolderIdentifier();
    if (!target || paths.isEmpty())
        return;

    NoteImport import(store, *target);
    LongStoreJob job(this, QStringLiteral("Importing Notes"));
    job.setSheet(viewerText("import-files-progress-sheet.title", "Importing Files\u2026"), paths.size());
    setBulkHooks(job);
    job.run([&import, &paths] {
        import.run(paths);
        return std::none_of(import.skipped().cbegin(), import.skipped().cend(),
            [](const NoteImport::Skipped &skipped) { return skipped.reason == NoteImport::Failure::NotStored; });
    });

    const QList<NoteImport::Skipped> &skipped = import.skipped();
    if (skipped.isEmpty())
        return;
    Alert alert;
    const bool refused = import.importedIdentifiers().isEmpty()
        && std::all_of(skipped.cbegin(), skipped.cend(),
            [](const NoteImport::Skipped &file) { return file.reason == NoteImport::Failure::NotStored; });
    if (refused) {
        alert.setMessageText(viewerText("import-files-refused-alert.message", "The files could not be imported."));
        alert.setInformativeText(jobRefusedInformation());
    } else {
        alert.setMessageText(withCount(
            viewerText("import-files-failed-alert.message", "%ld file(s) could not be imported."), skipped.size()));
        QStringList lines;
        for (const NoteImport::Skipped &file : skipped) {
            lines << fillFormat(viewerText("import-files-failed-alert.line", "\u201c%@\u201d: %@"),
                { QFileInfo(file.path).fileName(), failureText(file.reason) });
        }
        alert.setInformativeText(lines.join(QLatin1Char('\n')));
    }
    alert.beginSheetModal(this, {});
}

void WindowController::exportAction(QObject *sender)
{
    Q_UNUSED(sender);
    OpenPanel panel(this);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setPrompt(applicationText("generic.button.choose", "Choose"));
    panel.setWindowTitle(viewerText("export-files-panel.title", "Export Files"));
    panel.setMessage(viewerText(
        "export-files-panel.message", "Choose the folder where you would like the selected entries exported."));
    if (ModalDialog::run(panel) != 1)
        return;
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty())
        return;
    exportNotes(m_listViewController->selectedNoteIdentifiers(), chosen.first());
}

void WindowController::exportNotes(const QStringList &noteIdentifiers, const QString &folder)
{
    NoteExport exporter(store());
    LongStoreJob job(this, QStringLiteral("Exporting Notes"));
    if (!noteIdentifiers.isEmpty())
        job.setSheet(viewerText("export-files-progress-sheet.title", "Exporting Files\u2026"), noteIdentifiers.size());
    setBulkHooks(job);
    job.run([&exporter, &noteIdentifiers, &folder] {
        exporter.run(noteIdentifiers, folder);
        return true;
    });
    if (exporter.failedCount() == 0 && exporter.leftOutPictureCount() == 0)
        return;
    Alert alert;
    const QString pictures = withCount(viewerText("export-files-pictures-left-out-alert.message",
                                           "%ld attached picture(s) were left out of the exported files."),
        exporter.leftOutPictureCount());
    if (exporter.failedCount() > 0) {
        alert.setMessageText(
            withCount(viewerText("export-files-failed-alert.message", "%ld entry(s) could not be exported."),
                exporter.failedCount()));
        QString information = viewerText("export-files-failed-alert.information",
            "Their text could not be read, or their file could not be written in the chosen folder.");
        if (exporter.leftOutPictureCount() > 0)
            information += u'\n' + pictures;
        alert.setInformativeText(information);
    } else {
        alert.setMessageText(pictures);
        alert.setInformativeText(viewerText("export-files-pictures-left-out-alert.information",
            "Their files could not be read, or they are not pictures an exported text can hold."));
    }
    alert.beginSheetModal(this, {});
}

bool WindowController::printSelectedNotes(QPrinter &printer)
{
    const QStringList identifiers = selectedNoteIdentifiers();
    if (identifiers.isEmpty())
        return false;
    PrintNoteView view(identifiers, printer, store());
    return view.print();
}

void WindowController::saveNoteAction(QObject *sender)
{
    Q_UNUSED(sender);
    saveEditor();
}

void WindowController::sortByAction(const QAction *sender)
{
    const int tag = sender ? sender->data().toInt() : 0;
    SortField field = m_listViewController->selectedSortField();
    SortDirection direction = m_listViewController->selectedSortDirection();
    if (const std::optional<SortField> chosen = sortFieldFromRawValue(tag))
        field = *chosen;
    else if (const std::optional<SortDirection> chosenDirection = sortDirectionFromRawValue(tag))
        direction = *chosenDirection;
    m_listViewController->setSortFieldDirection(field, direction);
    NotificationCenter::defaultCenter().post(
        SortingNotifications::SortingChanged, this, { { SortingUserInfoKeys::SortTag, tag } });
}

bool WindowController::validateMenuItem(QAction *item)
{
    if (privacyShieldsShowing())
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("toggleFolderListAction")) {
        if (const SplitViewItem *source = sourceSplitViewItem()) {
            item->setText(source->isCollapsed()
                    ? applicationText("menu-bar.show-journal-list-menu-item.title", "Show Journal List")
                    : applicationText("menu-bar.hide-journal-list-menu-item.title", "Hide Journal List"));
        }
        return true;
    }
    if (action == QLatin1String("saveNoteAction"))
        return isWindowModified();
    if (action == QLatin1String("newNoteAction"))
        return true;
    if (action == QLatin1String("deleteAction")) {
        // The command reaches the pane that has the focus.
        const QWidget *focus = focusWidget();
        if (focus && m_sourceViewController->isAncestorOf(focus))
            return m_sourceViewController->validateUserInterfaceItem(item->objectName());
        return focus && m_listViewController->isAncestorOf(focus) && m_listViewController->validateMenuItem(item);
    }
    if (action == QLatin1String("newFolderAction"))
        return true;
    if (action == QLatin1String("emptyTrashAction"))
        return store().trashNoteCount() > 0;
    if (action == QLatin1String("sortByAction")) {
        // One field item and one direction item carry the check mark.
        const qint64 tag = item->data().toLongLong();
        item->setCheckable(true);
        item->setChecked(tag == rawValue(m_listViewController->selectedSortField())
            || tag == rawValue(m_listViewController->selectedSortDirection()));
        return true;
    }
    if (action == QLatin1String("noteInfoAction"))
        return numberOfSelectedNotes() == 1;
    if (action == QLatin1String("importAction"))
        return true;
    if (action == QLatin1String("exportAction"))
        return numberOfSelectedNotes() > 0;
    return false;
}

bool WindowController::performMenuItem(QAction *item)
{
    if (!validateMenuItem(item))
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("toggleFolderListAction"))
        toggleFolderListAction(item);
    else if (action == QLatin1String("saveNoteAction"))
        saveNoteAction(item);
    else if (action == QLatin1String("newFolderAction"))
        newFolderAction(item);
    else if (action == QLatin1String("sortByAction"))
        sortByAction(item);
    else if (action == QLatin1String("deleteAction"))
        deleteAction(item);
    else if (action == QLatin1String("newNoteAction"))
        m_listViewController->newNoteAction();
    else if (action == QLatin1String("emptyTrashAction"))
        emptyTrashAction(item);
    else if (action == QLatin1String("importAction"))
        importAction(item);
    else if (action == QLatin1String("exportAction"))
        exportAction(item);
    else if (action == QLatin1String("noteInfoAction") && m_noteViewController)
        m_noteViewController->noteInfoAction();
    else
        return false;
    return true;
}

void WindowController::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    m_closed = true;
    windowWillClose();
    event->accept();
}

void WindowController::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        windowDidBecomeKey();
    else if (event->type() == QEvent::ActivationChange)
        windowDidResignKey();
    else if (event->type() == QEvent::WindowStateChange && isMinimized())
        windowWillMiniaturize();
}

bool WindowController::windowShouldClose()
{
    if (privacyShieldsShowing())
        return false;
    // An entry that cannot be saved keeps the window open unless the user lets the edits go.
    return !m_noteViewController || m_noteViewController->saveRepresentedNoteBeforeClosing();
}

void WindowController::windowWillClose()
{
    saveEditor();
    m_listViewController->cleanupBeforeWindowCloses();
    WindowRestoration::shared().windowWillClose(this);
    NotificationCenter::defaultCenter().post(WindowNotifications::WillClose, this);
}

void WindowController::windowDidBecomeKey()
{
    if (privacyShieldView())
        m_shieldCover->showControls();
}

void WindowController::windowDidResignKey()
{
    saveEditor();
    if (privacyShieldView())
        m_shieldCover->hideControls();
}

QWidget *WindowController::privacyShieldView() const
{
    return m_shieldCover ? m_shieldCover->shield() : nullptr;
}

NoteManager &WindowController::store() const
{
    return m_host ? m_host->store() : NoteManager::shared();
}

bool WindowController::privacyShieldsShowing() const
{
    return m_host && m_host->privacyShieldsShowing();
}

void WindowController::showPrivacyShield()
{
    if (!m_shieldCover || m_shieldCover->shield() || !centralWidget())
        return;
    // A window on show keeps its state as it is now: until uncovered it writes this state, whatever
    // happens beneath. A window not shown yet gets its state under the shield (restored or new).
    if (isVisible()) {
        KeyedArchive state;
        encodeRestorableState(state);
        m_coveredState = state;
    }
    m_coveredFocus = focusWidget();
    m_focusAfterUncovering.reset();
    m_shieldCover->cover();
}

void WindowController::hidePrivacyShield()
{
    if (!m_shieldCover || !m_shieldCover->uncover())
        return;
    m_coveredState.reset();
    if (m_focusAfterUncovering)
        restoreFocus(*std::exchange(m_focusAfterUncovering, std::nullopt));
    else if (m_coveredFocus)
        m_coveredFocus->setFocus(Qt::OtherFocusReason);
    m_coveredFocus = nullptr;
}

void WindowController::windowWillMiniaturize()
{
    saveEditor();
}

void WindowController::sourceCollapsedChanged(bool collapsed)
{
    m_listViewController->adjustListSettingsButtonPosition(!collapsed);
}

void WindowController::saveEditor()
{
    if (m_noteViewController)
        m_noteViewController->saveRepresentedNote();
}
