// SPDX-License-Identifier: MIT
#pragma once

#include "editor/NoteViewController.h"
#include "list/FolderListNotifications.h"
#include "list/ListViewControllerDelegate.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/widgets/WindowControllerBase.h"
#include "viewer/SourceViewControllerDelegate.h"

#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

class ListViewController;
class NoteSplitViewController;
class PlacardViewController;
class QAction;
class QPrinter;
class SplitViewController;
class SourceViewController;
class SplitViewItem;
class ViewerHost;
class WindowCommands;
class WindowCover;
class WindowController;

// The host of a viewer window: opens entries in windows of their own.
class WindowControllerDelegate
{
public:
    virtual ~WindowControllerDelegate();
    virtual void windowControllerOpenWindowForNoteWithIdentifier(
        WindowController *windowController, const QString &noteIdentifier)
        = 0;
};

// The controller of one viewer window: journal sidebar, entry list and, on the right, the editor or
// a placard. It builds nothing itself: the "Viewer" storyboard makes the window with its split
// views and panes and then runs windowDidLoad. The panes report to this controller, which calls
// the other panes; it answers the shell's questions about the window, runs the window's menu
// commands and validation, saves the editor when the window closes, loses the focus or is
// minimised, and keeps its state across runs.
class WindowController : public WindowControllerBase,
                         public RestorableStateOwner,
                         public SourceViewControllerDelegate,
                         public ListViewControllerDelegate,
                         public NoteViewControllerDelegate
{
    Q_OBJECT
public:
    // The pane that held the keyboard focus, as kept in the window's state.
    enum class FirstResponderOptions : qint64
    {
        SourceList = 0,
        SearchField = 1,
        NotesList = 2,
        NoteTextView = 3
    };
    static std::optional<FirstResponderOptions> firstResponderOptionFromRawValue(qint64 rawValue);

    // Made only by the "Viewer" storyboard. The host answers for the library, the privacy shields and
    // the application's commands; without one the window shows NoteManager::shared() unshielded.
    explicit WindowController(ViewerHost *host = nullptr, QWidget *parent = nullptr);
    ~WindowController() override;

    ViewerHost *host() const { return m_host; }
    WindowControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(WindowControllerDelegate *delegate) { m_delegate = delegate; }
    SplitViewController *splitViewController() const { return m_splitViewController; }
    NoteSplitViewController *noteSplitViewController() const { return m_noteSplitViewController; }
    SourceViewController *sourceViewController() const { return m_sourceViewController; }
    ListViewController *listViewController() const { return m_listViewController; }
    NoteViewController *noteViewController() const { return m_noteViewController; }
    PlacardViewController *noSelectionViewController() const { return m_noSelectionViewController; }
    PlacardViewController *multipleSelectionViewController() const { return m_multipleSelectionViewController; }

    // Run once by the storyboard, after the content view controller is in place.
    void windowDidLoad();
    // Puts the editor in place of the filler beside the entry list.
    void swapFillerControllerForNoteWindowController();
    // Shows the editor for one selected entry, else the matching placard.
    void swapNoteViewSplitPaneAccordingly();

    // The shell's questions and requests.
    std::optional<QString> selectedFolderIdentifier() const;
    void selectFolderWithIdentifier(const QString &folderIdentifier);
    qint64 numberOfSelectedNotes() const;
    QStringList selectedNoteIdentifiers() const;
    // Starts a new entry in this window's editor, stored at once and selected in the list.
    void newNote();
    // The entry list moves or copies its selected entries into the journal.
    void moveSelectedNotesToFolderWithIdentifier(const QString &folderIdentifier);
    void copySelectedNotesToFolderWithIdentifier(const QString &folderIdentifier);

    // The sidebar's reports.
    void sourceViewControllerDidSelectFoldersWithIdentifiers(
        SourceViewController *sidebar, const QStringList &folderIdentifiers) override;
    void sourceViewControllerDidDeselectAll(SourceViewController *sidebar) override;
    void sourceViewControllerWillStartBulkDatabaseJob(SourceViewController *sidebar) override;
    void sourceViewControllerDidEndBulkDatabaseJob(SourceViewController *sidebar) override;
    void sourceViewControllerExpandedItemStateInOutlineViewChanged(SourceViewController *sidebar) override;
    void sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(
        SourceViewController *sidebar, const QStringList &noteIdentifiers, const QString &folderIdentifier) override;
    void sourceViewControllerSelectNoteWithDateAssigned(SourceViewController *sidebar, const QDateTime &date) override;

    // The entry list's reports and questions.
    void listViewControllerNewNote(ListViewController *list) override;
    void listViewControllerNewNoteInOwnWindow(ListViewController *list) override;
    std::unique_ptr<StoreJob> listViewControllerStoreJob(
        ListViewController *list, const QString &activityReason) override;
    void listViewControllerDidSelectedNoteWithIdentifier(ListViewController *list, const QString &identifier) override;
    void listViewControllerDidSelectMultipleNotes(ListViewController *list) override;
    void listViewControllerDidDeselectAll(ListViewController *list) override;
    void listViewControllerOpenWindowForNoteWithIdentifier(
        ListViewController *list, const QString &identifier) override;
    bool listViewControllerIsFolderListVisible() override;
    void listViewControllerChangeFolderListVisibility(ListViewController *list, bool visible) override;
    void listViewControllerTagFilterChanged(ListViewController *list) override;

    // The editor's reports.
    void noteViewControllerDidDeleteNote(NoteViewController *editor) override;
    bool noteViewControllerOwnsWindow(NoteViewController *editor) override;

    // Restorable state.
    void encodeRestorableState(KeyedArchive &coder) const override;
    void restoreState(const KeyedArchive &coder) override;
    // The window's state changed: it is written again soon.
    void invalidateRestorableState();

    // Commands and their validation, run by WindowCommands (which says what each one does).
    void newFolderAction(QObject *sender);
    void toggleFolderListAction(QObject *sender);
    void saveNoteAction(QObject *sender);
    void sortByAction(const QAction *sender);
    void deleteAction(QObject *sender);
    void emptyTrashAction(QObject *sender);
    void importAction(QObject *sender);
    void exportAction(QObject *sender);
    void importFiles(const QStringList &paths);
    void exportNotes(const QStringList &noteIdentifiers, const QString &folder);
    bool printSelectedNotes(QPrinter &printer);
    bool validateMenuItem(QAction *item);
    bool performMenuItem(QAction *item);

    // The sidebar's split item; none when the window has no sidebar.
    SplitViewItem *sourceSplitViewItem() const;

    // Privacy shield. While covered, the panes are taken out of the window and kept as they are:
    // nothing of them is painted, focused, reached by a shortcut or read by accessibility tools, and
    // the window's kept state stays what it was when it was covered.
    QWidget *privacyShieldView() const;
    void showPrivacyShield();
    void hidePrivacyShield();

    // What the window's commands ask of it: the library it shows, a save of the entry in its editor,
    // and whether the privacy shields cover the windows (its commands are then disabled).
    NoteManager &store() const;
    void saveEditor();
    bool privacyShieldsShowing() const;

private:
    // Window delegate.
    bool windowShouldClose() override;
    void windowWillClose() override;
    void windowDidBecomeKey() override;
    void windowDidResignKey() override;
    void windowWillMiniaturize() override;

    void placeWindow();
    // The width that shows the editor's date line whole beside the sidebar and the list as they open.
    int widthForFullDateLine() const;
    void restoreFocus(FirstResponderOptions focus);
    void sourceCollapsedChanged(bool collapsed);
    // Before the editor is given another entry (or none): true once nothing unsaved is left. Edits
    // the library refused stay in the editor, and the user is asked about them soon after.
    bool editorMayLeave();
    // Keep editing: the list selects the entry again where it shows it; discard: the editor takes
    // the list's selection.
    void resolveUnsavedEdits();
    void editorFollowsListSelection();
    // Selects a new entry in the list; where the list does not show it, the search, the journal
    // selected and the filters that hide it give way.
    void revealNoteInList(const Note &note);
    void reportNewNoteRefused();

    PlacardViewController *m_noSelectionViewController = nullptr;
    PlacardViewController *m_multipleSelectionViewController = nullptr;
    ViewerHost *m_host;
    WindowControllerDelegate *m_delegate = nullptr;
    SplitViewController *m_splitViewController = nullptr;
    NoteSplitViewController *m_noteSplitViewController = nullptr;
    SourceViewController *m_sourceViewController = nullptr;
    ListViewController *m_listViewController = nullptr;
    NoteViewController *m_noteViewController = nullptr;
    bool m_loaded = false;
    bool m_unsavedEditsQuestionPending = false;

    std::unique_ptr<WindowCover> m_shieldCover;
    std::unique_ptr<WindowCommands> m_commands;
    std::optional<KeyedArchive> m_coveredState;
    QPointer<QWidget> m_coveredFocus;
    std::optional<FirstResponderOptions> m_focusAfterUncovering;
};
