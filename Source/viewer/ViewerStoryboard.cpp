// SPDX-License-Identifier: MIT
#include "viewer/ViewerStoryboard.h"

#include "editor/NoteCommands.h"
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "shared/ViewerTexts.h"
#include "shared/widgets/TextFormatActions.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "viewer/NewFolderViewController.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/PlacardViewController.h"
#include "viewer/ProgressViewController.h"
#include "viewer/SourceViewController.h"
#include "viewer/SplitViewController.h"
#include "viewer/ViewerHost.h"
#include "viewer/WindowController.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Each split gets one opening width, for its first item: the sidebar in the outer split and the
// entry list in the inner one.
constexpr int SidebarWidth = 220;
constexpr int ListWidth = 300;
constexpr int SidebarMinimumWidth = 160;
// These minimum widths are set on the sidebar, list and editor widgets. The filler takes the
// editor's minimum, so the right-hand pane already keeps the room the editor will need.
constexpr int ListMinimumWidth = 220;
constexpr int EditorMinimumWidth = 300;

// The filler that holds the editor's place until the window controller puts the editor there.
QWidget *makeEmptyPane(const QString &identifier, int minimumWidth)
{
    // The widget is made without a parent; it is handed to a split item by the caller.
    auto *pane = new QWidget;
    pane->setObjectName(identifier);
    pane->setMinimumWidth(minimumWidth);
    return pane;
}

// The window's own commands (closing it) are always there; the application's, the list's, the editor's and
// the window's commands follow their own rules.
QMenu *validated(QMenu *menu, WindowController *window)
{
    // The checks run in order, and the first mark an item carries decides. Close Window has
    // "windowCommand", so it is enabled before any host, list, editor or window check. An
    // application item with no host, a list item with no list and an editor item with no editor
    // are all disabled. The menu is returned so the call can wrap bar->addMenu inline.
    return window->validatedMenu(menu, [window](QAction *item) {
        if (item->property("windowCommand").toBool())
            return true;
        if (item->property("application").toBool())
            return window->host() && window->host()->validateMenuItem(item);
        if (item->property("listCommand").toBool()) {
            const ListViewController *list = window->listViewController();
            return list && list->validateMenuItem(item);
        }
        if (item->property("editorCommand").toBool()) {
            const NoteViewController *editor = window->noteViewController();
            return editor && editor->validateEntryLineItem(item);
        }
        return window->validateMenuItem(item);
    });
}

// The object name is the action name that WindowCommands compares in validateMenuItem and
// performMenuItem. The tag goes into the item's data, where sortByAction reads it back. The
// trigger goes through the window, which is the connection's context, so the connection ends when
// the window is destroyed.
QAction *addItem(QMenu *menu, const QString &action, const QString &title, WindowController *window,
    const QKeySequence &shortcut = {}, int tag = 0)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(action);
    item->setData(tag);
    item->setShortcut(shortcut);
    QObject::connect(item, &QAction::triggered, window, [item, window] { window->performMenuItem(item); });
    return item;
}

// The "application" mark makes validated ask the host about this item. With no host, validated
// disables the item, and a trigger does nothing. The item itself is the connection's context.
QAction *addApplicationItem(
    QMenu *menu, const QString &action, const QString &title, const QKeySequence &shortcut, ViewerHost *host)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(action);
    item->setProperty("application", true);
    item->setShortcut(shortcut);
    QObject::connect(item, &QAction::triggered, item, [item, host] {
        if (host)
            host->performMenuItem(item);
    });
    return item;
}

// The menus are built in this order: File, Entry, Format, View, Help. Every menu and submenu made
// here passes through validated. The list is the same controller that sits in the window's inner
// split.
void buildMenus(WindowController *window, ListViewController *list)
{
    ViewerHost *host = window->host();
    QMenuBar *bar = window->menuBar();

    QMenu *file = validated(bar->addMenu(ViewerTexts::viewer("menu-bar.file-menu.title", "&File")), window);
    addApplicationItem(file, QStringLiteral("newViewerWindowAction"),
        ViewerTexts::viewer("menu-bar.new-viewer-window-menu-item.title", "New Viewer Window"),
        QKeySequence(QStringLiteral("Ctrl+Shift+N")), host);
    addItem(file, QStringLiteral("newFolderAction"),
        ViewerTexts::viewer("menu-bar.new-journal-menu-item.title", "New Journal\u2026"), window,
        QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    file->addSeparator();
    addItem(file, QStringLiteral("saveNoteAction"), ViewerTexts::viewer("menu-bar.save-menu-item.title", "Save"),
        window, QKeySequence::Save);
    // This item does not go through addItem. It is wired straight to QWidget::close and bypasses
    // performMenuItem. Its "windowCommand" mark keeps it enabled under validated.
    QAction *close = file->addAction(ViewerTexts::viewer("menu-bar.close-menu-item.title", "Close Window"));
    close->setObjectName(QStringLiteral("performClose"));
    close->setProperty("windowCommand", true);
    close->setShortcut(QKeySequence::Close);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    file->addSeparator();
    addItem(file, QStringLiteral("importAction"),
        ViewerTexts::viewer("menu-bar.import-menu-item.title", "Import\u2026"), window);
    addItem(file, QStringLiteral("exportAction"),
        ViewerTexts::viewer("menu-bar.export-menu-item.title", "Export\u2026"), window);
    file->addSeparator();
    addItem(file, QStringLiteral("emptyTrashAction"),
        ViewerTexts::viewer("menu-bar.empty-trash-menu-item.title", "Empty Trash\u2026"), window);
    file->addSeparator();
    addApplicationItem(file, QStringLiteral("printInfoAction"),
        ViewerTexts::viewer("menu-bar.page-setup-menu-item.title", "Page Setup…"),
        QKeySequence(QStringLiteral("Ctrl+Shift+P")), host);
    addApplicationItem(file, QStringLiteral("printAction"),
        ViewerTexts::viewer("menu-bar.print-menu-item.title", "Print…"), QKeySequence::Print, host);
    file->addSeparator();
    addApplicationItem(file, QStringLiteral("changeEncryptionPassword"),
        ViewerTexts::viewer("menu-bar.change-password-menu-item.title", "Change Password…"), {}, host);
    addApplicationItem(file, QStringLiteral("changePrivacyShieldMode"),
        ViewerTexts::application("menu-bar.enable-privacy-shield-mode.title", "Activate Privacy…"), {}, host);
    file->addSeparator();
    addApplicationItem(file, QStringLiteral("openPreferencesWindowAction"),
        ViewerTexts::viewer("menu-bar.preferences-menu-item.title", "Preferences…"),
        QKeySequence(QStringLiteral("Ctrl+,")), host);
    addApplicationItem(file, QStringLiteral("terminate"),
        ViewerTexts::viewer("menu-bar.quit-menu-item.title", "Quit Larkway"), QKeySequence::Quit, host);

    QMenu *entry = validated(bar->addMenu(ViewerTexts::viewer("menu-bar.entry-menu.title", "&Entry")), window);
    addItem(entry, QStringLiteral("newNoteAction"),
        ViewerTexts::viewer("menu-bar.new-entry-menu-item.title", "New Entry"), window, QKeySequence::New);
    entry->addSeparator();
    NoteCommands::addMoveToAndCopyToMenus(entry, host);
    entry->addSeparator();
    // Ctrl+I is Italic.
    addItem(entry, QStringLiteral("noteInfoAction"),
        ViewerTexts::viewer("menu-bar.entry-info-menu-item.title", "Entry Info\u2026"), window,
        QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    // The items get a getter rather than a controller, so they ask the window for its editor each
    // time the getter is called.
    NoteCommands::addEntryLineItems(entry, [window] { return window->noteViewController(); });
    entry->addSeparator();
    addItem(entry, QStringLiteral("deleteAction"), ViewerTexts::viewer("menu-bar.delete-menu-item.title", "Delete"),
        window, QKeySequence::Delete);

    // The Format menu is built by TextFormatActions and is not wrapped in validated here.
    TextFormatActions::addFormatMenu(bar, window);

    QMenu *view = validated(bar->addMenu(ViewerTexts::viewer("menu-bar.view-menu.title", "&View")), window);
    addItem(view, QStringLiteral("toggleFolderListAction"),
        ViewerTexts::application("menu-bar.hide-journal-list-menu-item.title", "Hide Journal List"), window,
        QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    QMenu *sort = validated(view->addMenu(ViewerTexts::viewer("menu-bar.sort-by-menu.title", "Sort By")), window);
    // All of these items share the action name "sortByAction" and differ only by tag. Tags 0–2 are
    // turned back into a sort field, and 100 and 101 into a direction, by sortFieldFromRawValue
    // and sortDirectionFromRawValue in WindowCommands. A row with a null key becomes a separator.
    const struct
    {
        const char *key;
        const char *title;
        int tag;
    } sortItems[] = {
        { "menu-bar.sort-by-date-created-menu-item.title", "Date Created", 0 },
        { "menu-bar.sort-by-date-edited-menu-item.title", "Date Edited", 1 },
        { "menu-bar.sort-by-date-assigned-menu-item.title", "Date Assigned", 2 },
        { nullptr, nullptr, 0 },
        { "menu-bar.sort-ascending-menu-item.title", "Ascending", 100 },
        { "menu-bar.sort-descending-menu-item.title", "Descending", 101 },
    };
    // Inside the loop, this loop variable hides the Entry menu's pointer of the same name.
    for (const auto &entry : sortItems) {
        if (!entry.key) {
            sort->addSeparator();
            continue;
        }
        // The items are checkable. WindowCommands::validateMenuItem sets which field item and
        // which direction item are checked each time the menu is validated.
        addItem(
            sort, QStringLiteral("sortByAction"), ViewerTexts::viewer(entry.key, entry.title), window, {}, entry.tag)
            ->setCheckable(true);
    }

    // The list's own find item, which works wherever the keyboard is in the window.
    QAction *find = list->findMenuItem();
    // This mark sends the item's validation to the list's validateMenuItem instead of the
    // window's.
    find->setProperty("listCommand", true);
    view->addAction(find);

    // The list's search options; the window sends them to its list.
    QMenu *search = validated(view->addMenu(ViewerTexts::viewer("menu-bar.search-menu.title", "Search")), window);
    search->setObjectName(QStringLiteral("searchOptionsMenu"));
    // The list makes the option items. Their triggers are routed to the window's performMenuItem,
    // the same way addItem routes its items.
    for (QAction *option : ListViewController::addSearchOptionItems(search))
        QObject::connect(option, &QAction::triggered, window, [option, window] { window->performMenuItem(option); });

    QMenu *help = validated(bar->addMenu(ViewerTexts::viewer("menu-bar.help-menu.title", "&Help")), window);
    help->setObjectName(QStringLiteral("helpMenu"));
    addApplicationItem(help, QStringLiteral("showHelp"),
        ViewerTexts::viewer("menu-bar.help-menu-item.title", "Larkway Help"), QKeySequence::HelpContents, host);
    addApplicationItem(help, QStringLiteral("checkForUpdatesAction"),
        ViewerTexts::viewer("menu-bar.check-for-updates-menu-item.title", "Check for Updates…"), {}, host);
    help->addSeparator();
    addApplicationItem(help, QStringLiteral("orderFrontStandardAboutPanel"),
        ViewerTexts::viewer("menu-bar.about-menu-item.title", "About Larkway"), {}, host);
}

// The inner split (list and filler) is built and loaded first. Then comes the outer split (sidebar
// and inner split), then the window. Each split runs viewDidLoad after its items are added. This
// is how SplitViewController::viewDidLoad finds the sidebar by the object name
// "SourceViewController" and the inner split by its type.
WindowController *makeWindowController(ViewerHost *host)
{
    auto *noteSplit = new NoteSplitViewController;
    // The sidebar and the list keep their widths; the editor pane takes what the window gains.
    ListViewController *listController = ViewerStoryboard::makeListViewController(host);
    auto *list = SplitViewItem::splitViewItemWithViewController(listController);
    // A stretch factor of 0 keeps the list at its width when the window grows. The filler, and the
    // editor that takes its place, get the extra room.
    list->setStretchFactor(0);
    noteSplit->addSplitViewItem(list);
    noteSplit->addSplitViewItem(
        SplitViewItem::splitViewItemWithViewController(makeEmptyPane(QStringLiteral("Filler"), EditorMinimumWidth)));
    // Only the list is given an opening width: ListWidth, which is 300.
    noteSplit->setOpeningWidths({ ListWidth });
    noteSplit->viewDidLoad();

    auto *split = new SplitViewController;
    auto *source = SplitViewItem::splitViewItemWithViewController(ViewerStoryboard::makeSourceViewController(host));
    // The sidebar may be collapsed. Its stretch factor of 0 keeps it at SidebarWidth as the window
    // is resized.
    source->setCanCollapse(true);
    source->setStretchFactor(0);
    split->addSplitViewItem(source);
    split->addSplitViewItem(SplitViewItem::splitViewItemWithViewController(noteSplit));
    split->setOpeningWidths({ SidebarWidth });
    // Both items are added by now, so the split records the sidebar controller and the
    // NoteSplitViewController. The fields keep whichever qualifying item comes last.
    split->viewDidLoad();

    auto *window = new WindowController(host);
    window->setCentralWidget(split);
    // The menus are built after the split is installed and before windowDidLoad runs. They get the
    // list controller directly rather than looking it up through the window.
    buildMenus(window, listController);
    window->windowDidLoad();
    return window;
}

}

// The storyboard name is matched together with the identifier. For example, ("Note",
// "NoteWindowController") gives a window on a new entry, because no entry identifier is passed.
// ("PlacardViewController", "PlacardViewController") gives a placard. Any other pair gives null.
// The progress and placard controllers are made without the host; the New Journal sheet gets the
// host's library.
QObject *ViewerStoryboard::instantiateController(const QString &storyboard, const QString &identifier, ViewerHost *host)
{
    if (storyboard == Viewer && identifier == QLatin1String("WindowController"))
        return makeWindowController(host);
    if (storyboard == Viewer && identifier == ProgressViewController::StoryboardIdentifier)
        return new ProgressViewController;
    if (storyboard == Viewer && identifier == NewFolderViewController::StoryboardIdentifier)
        return new NewFolderViewController(store(host));
    if (storyboard == Placard && identifier == Placard)
        return new PlacardViewController;
    if (storyboard == Note && identifier == QLatin1String("NoteViewController"))
        return makeNoteViewController(host);
    if (storyboard == Note && identifier == QLatin1String("NoteWindowController"))
        return instantiateNoteWindowController(host, std::nullopt);
    return nullptr;
}

// The editor is made first and handed to the window. windowDidLoad then receives the entry
// identifier, or nullopt for a new entry.
NoteWindowController *ViewerStoryboard::instantiateNoteWindowController(
    ViewerHost *host, const std::optional<QString> &noteIdentifier)
{
    auto *window = new NoteWindowController(makeNoteViewController(host), host);
    window->windowDidLoad(noteIdentifier);
    return window;
}

// The host's library, or NoteManager::shared() when there is no host. Every pane, editor and sheet
// made here reads its library through this.
NoteManager &ViewerStoryboard::store(ViewerHost *host)
{
    return host ? host->store() : NoteManager::shared();
}

SourceViewController *ViewerStoryboard::makeSourceViewController(ViewerHost *host)
{
    // The sidebar is made over the chosen library and given its minimum width.
    auto *sidebar = new SourceViewController(store(host));
    sidebar->setMinimumWidth(SidebarMinimumWidth);
    return sidebar;
}

ListViewController *ViewerStoryboard::makeListViewController(ViewerHost *host)
{
    // The list is made over the chosen library and given its minimum width.
    auto *list = new ListViewController(store(host));
    list->setMinimumWidth(ListMinimumWidth);
    return list;
}

NoteViewController *ViewerStoryboard::makeNoteViewController(ViewerHost *host)
{
    // The editor gets the library, the host and a callback for the journal of a new entry. The
    // callback holds the host pointer by value. It looks the journal up when it is called, not
    // when the editor is made. Without a host, it asks the shared library for its Unfiled journal.
    NoteViewController::Services services;
    services.store = &store(host);
    services.host = host;
    services.newNoteFolderIdentifier = [host] {
        const std::optional<QString> folder = host ? host->figureDefaultFolderIdentifierForNewNote()
                                                   : NoteManager::shared().journals().unfiledFolderIdentifier();
        // When neither the host nor the shared library names a journal, the callback returns an
        // empty QString.
        return folder.value_or(QString());
    };
    auto *editor = new NoteViewController(services);
    editor->setMinimumWidth(EditorMinimumWidth);
    return editor;
}
