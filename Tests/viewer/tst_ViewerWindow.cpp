// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/SplitViewItem.h"
#include "shared/WindowIdentifiers.h"
#include "shell/AppDelegate.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/Paperclips.h"
#include "store/TagAssignmentLog.h"
#include "viewer/NewFolderViewController.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/PlacardView.h"
#include "viewer/PlacardViewController.h"
#include "viewer/SourceViewController.h"
#include "viewer/SplitViewController.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"

#include "support/StoreFolders.h"
#include "support/ViewerWindowSupport.h"

#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <functional>
#include <memory>

using TestSupport::makeViewerWindow;
using TestSupport::rightPane;

namespace {

// Builds a loose action for the window's validateMenuItem and performMenuItem, which these tests
// drive by the action's objectName, with the tag carried in its data. It has no parent, so the
// caller owns it; each test wraps it in a unique_ptr.
QAction *item(const QString &action, int tag = 0)
{
    // The text is only looked at after validation has retitled it, as the journal-list test shows
    // when "item" becomes "Hide Journal List".
    auto *menuItem = new QAction(QStringLiteral("item"));
    menuItem->setObjectName(action);
    menuItem->setData(tag);
    return menuItem;
}

// Every post of one notification name, with its sender and payload.
struct Posts
{
    // The lambda captures this, so a Posts must stay where it was built for as long as
    // notifications can arrive. The QObject member also makes it neither copyable nor movable.
    explicit Posts(const QString &name)
    {
        // Registered under the receiver, which as a member already exists when the constructor
        // body runs. Only posts made after construction are recorded, so each test builds its
        // Posts before acting.
        NotificationCenter::defaultCenter().addObserver(
            &receiver, name, [this](const Notification &notification) { list.append(notification); });
    }
    QObject receiver;
    // In the order the center delivered them, so index 0 is the first post after construction.
    QList<Notification> list;
};

}

// QtTest runs these slots in declaration order, and some of them depend on it: window placement is
// per run, and the shared store is created once and then reused.
class tst_ViewerWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Kept in a member so the directory lives for the whole run; QTemporaryDir removes it when
        // destroyed.
        m_data.reset(new QTemporaryDir);
        QVERIFY(m_data->isValid());
        // On XDG platforms QStandardPaths reads this variable for application data. The run's
        // store and settings therefore go into the throwaway directory, not the user's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
    }

    // The first window of the run takes the top left of the screen's available area at the default
    // size; each later one cascades from the one before. Runs first: the placement rule is per run.
    void windowsArePlacedAndCascaded()
    {
        // The available geometry leaves out panels and docks, so "top left" means the first usable
        // point.
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        const QSizeF size = defaultViewerWindowSize();
        auto first = makeViewerWindow();
        QVERIFY(first);
        // The default size is a QSizeF, so it is rounded the same way the window must round it.
        // For example, a width of 900.5 gives 901.
        QCOMPARE(first->geometry(), QRect(visible.topLeft(), QSize(qRound(size.width()), qRound(size.height()))));
        auto second = makeViewerWindow();
        auto third = makeViewerWindow();
        QCOMPARE(second->size(), first->size());
        QVERIFY(second->pos().x() > first->pos().x() && second->pos().y() > first->pos().y());
        // An equal step from each window to the next shows one fixed cascade offset, not a
        // position worked out anew each time.
        QCOMPARE(third->pos() - second->pos(), second->pos() - first->pos());
    }

    // The window's content: the sidebar, then the right-hand split with the entry list and the pane
    // that shows a placard while there is no editor entry to show.
    void panesAreInPlace()
    {
        auto window = makeViewerWindow();
        SplitViewController *split = window->splitViewController();
        QCOMPARE(window->centralWidget(), split);
        QVERIFY(window->sourceViewController());
        // The split controllers find their panes by these object names, as
        // splitViewControllersFindTheirPanes shows, so renaming a pane breaks that lookup.
        QCOMPARE(window->sourceViewController()->objectName(), QStringLiteral("SourceViewController"));
        QCOMPARE(window->noteSplitViewController(), split->noteSplitViewController());
        QCOMPARE(window->listViewController(), window->noteSplitViewController()->listViewController());
        QCOMPARE(window->listViewController()->objectName(), QStringLiteral("ListViewController"));
        QVERIFY(window->sourceSplitViewItem());
        QVERIFY(window->sourceSplitViewItem()->canCollapse());
        // Exactly two: the entry list at index 0 and the swappable pane at index 1.
        QCOMPARE(window->noteSplitViewController()->splitViewItems().size(), 2);
        QCOMPARE(window->noteSplitViewController()->splitViewItems().first()->viewController(),
            window->listViewController());
    }

    // No entry selected: the no-selection placard with its image and label stands beside the list,
    // and updating again leaves the same item in place.
    void noSelectionPlacardShows()
    {
        auto window = makeViewerWindow();
        window->show();
        PlacardViewController *placard = window->noSelectionViewController();
        QVERIFY(placard);
        QCOMPARE(rightPane(*window), placard);
        QCOMPARE(placard->labelTextField()->text(), QStringLiteral("No Entry Selected"));
        QVERIFY(!placard->imageView()->pixmap().isNull());
        // Calling view() loads the multiple-selection placard, so its label can be found by object
        // name even though it is not on screen.
        QCOMPARE(window->multipleSelectionViewController()->view()->findChild<QLabel *>("labelTextField")->text(),
            QStringLiteral("Multiple Entries Selected"));
        QVERIFY(!window->multipleSelectionViewController()->imageView()->pixmap().isNull());

        SplitViewItem *before = window->noteSplitViewController()->splitViewItems().at(1);
        // With the selection unchanged, the compare below checks identity of the SplitViewItem
        // pointer. Rebuilding an equal item would fail it.
        window->swapNoteViewSplitPaneAccordingly();
        QCOMPARE(window->noteSplitViewController()->splitViewItems().at(1), before);
    }

    void placardTakesNameAndLabelWhenItLoads()
    {
        PlacardViewController placard;
        placard.useImageNamed(QStringLiteral("NoSuchImage"));
        placard.useLabel(QStringLiteral("First"));
        QVERIFY(!placard.isViewLoaded());
        // Loading the view is what applies the name and label stored before it.
        placard.view();
        QCOMPARE(placard.labelTextField()->text(), QStringLiteral("First"));
        // An unknown image leaves the image view empty.
        QVERIFY(placard.imageView()->pixmap().isNull());
        placard.useLabel(QStringLiteral("Second"));
        placard.useImageNamed(QStringLiteral("NoSelectionIcon"));
        // After the view has loaded, later calls to useLabel and useImageNamed do not reach the
        // widgets. Both values keep what the load gave them.
        QCOMPARE(placard.labelTextField()->text(), QStringLiteral("First"));
        QVERIFY(placard.imageView()->pixmap().isNull());
    }

    // Without a colour a placard view draws nothing, so what lies behind it shows through.
    void placardViewDrawsOnlyItsColour()
    {
        QWidget behind;
        behind.resize(40, 40);
        behind.setAutoFillBackground(true);
        QPalette palette = behind.palette();
        palette.setColor(QPalette::Window, Qt::red);
        behind.setPalette(palette);
        // The placard view is a child covering the whole parent, so the centre pixel at (20, 20)
        // is the placard's if it paints anything.
        auto *view = new PlacardView(&behind);
        view->setGeometry(0, 0, 40, 40);
        QCOMPARE(behind.grab().toImage().pixelColor(20, 20), QColor(Qt::red));
        // Only once a colour is set does the view paint, and then it covers the red completely.
        view->setBackgroundColor(QColor(Qt::blue));
        QCOMPARE(behind.grab().toImage().pixelColor(20, 20), QColor(Qt::blue));
    }

    // The split walks every item: the order does not matter, other controllers are ignored, and
    // replacing the right-hand pane leaves the list in place.
    void splitViewControllersFindTheirPanes()
    {
        SplitViewController split;
        auto *noteSplit = new NoteSplitViewController;
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("ListViewController"));
        noteSplit->addSplitViewItem(new SplitViewItem(list));
        noteSplit->addSplitViewItem(new SplitViewItem(new QWidget));
        noteSplit->viewDidLoad();
        auto *source = new QWidget;
        source->setObjectName(QStringLiteral("SourceViewController"));
        // The unrelated QLabel sits between the two panes, and the source comes last. Finding both
        // anyway shows the search ignores position and skips what it does not know.
        split.addSplitViewItem(new SplitViewItem(noteSplit));
        split.addSplitViewItem(new SplitViewItem(new QLabel(QStringLiteral("other"))));
        split.addSplitViewItem(new SplitViewItem(source));
        // Lookup happens in viewDidLoad, so every item has to be added before it is called, for
        // both splits.
        split.viewDidLoad();
        QCOMPARE(split.sourceViewController(), source);
        QCOMPARE(split.noteSplitViewController(), noteSplit);
        QCOMPARE(noteSplit->listViewController(), list);

        auto *replacement = new QWidget;
        SplitViewItem *old = noteSplit->splitViewItems().at(1);
        QWidget *oldPane = old->viewController();
        noteSplit->removeSplitViewItem(old);
        // Inserted at index 1, the slot the old pane had, so the list stays at index 0.
        noteSplit->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(replacement), 1);
        QCOMPARE(noteSplit->splitViewItems().at(1)->viewController(), replacement);
        QCOMPARE(noteSplit->listViewController(), list);
        // The underlying QSplitter has to follow the item list too, not just the controller's
        // bookkeeping.
        QCOMPARE(noteSplit->splitView()->widget(1), replacement);
        // Removing the item takes the old pane out of the widget tree, so nothing else frees it
        // and the test deletes it here.
        QVERIFY(!oldPane->parent());
        delete oldPane;
    }

    // The journal-list item slides the sidebar out and back, posts "VisibilityChanged" with the
    // collapsed state each time, and the next validation titles the item after what it will do.
    void journalListIsShownAndHidden()
    {
        auto window = makeViewerWindow();
        window->show();
        // Collapsing and expanding slide the sidebar, which needs a shown, exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Posts posts(FolderListNotifications::VisibilityChanged);
        std::unique_ptr<QAction> toggle(item(QStringLiteral("toggleFolderListAction")));
        QVERIFY(window->validateMenuItem(toggle.get()));
        QCOMPARE(toggle->text(), QStringLiteral("Hide Journal List"));

        QVERIFY(window->performMenuItem(toggle.get()));
        QVERIFY(window->sourceSplitViewItem()->isCollapsed());
        QCOMPARE(posts.list.size(), 1);
        QCOMPARE(posts.list[0].sender, window.get());
        // The state has to arrive as a real bool, not as an int that merely converts to one.
        QCOMPARE(posts.list[0].userInfo.value(FolderListVisibilityUserInfoKeys::State).typeId(), QMetaType::Bool);
        QCOMPARE(posts.list[0].userInfo.value(FolderListVisibilityUserInfoKeys::State), QVariant(true));
        QVERIFY(window->validateMenuItem(toggle.get()));
        QCOMPARE(toggle->text(), QStringLiteral("Show Journal List"));
        // The sidebar hides only when the slide ends, hence the wait; collapsed state and post are
        // immediate.
        QTRY_VERIFY(!window->sourceViewController()->isVisible());

        QVERIFY(window->performMenuItem(toggle.get()));
        QVERIFY(!window->sourceSplitViewItem()->isCollapsed());
        QCOMPARE(posts.list.size(), 2);
        QCOMPARE(posts.list[1].userInfo.value(FolderListVisibilityUserInfoKeys::State), QVariant(false));
        QVERIFY(window->validateMenuItem(toggle.get()));
        QCOMPARE(toggle->text(), QStringLiteral("Hide Journal List"));
        QVERIFY(window->sourceViewController()->isVisible());
        // Width comes back over the slide, so the wait tolerates the animation. Just over 100
        // pixels shows it is really open again.
        QTRY_VERIFY(window->sourceViewController()->width() > 100);
    }

    void sortingChangedIsPostedForEveryTag_data()
    {
        QTest::addColumn<int>("tag");
        // Small and large values alike; the window is expected to pass each through unchanged as
        // "SortTag".
        for (int tag : { 0, 1, 2, 100, 101, 7 })
            QTest::addRow("%d", tag) << tag;
    }

    void sortingChangedIsPostedForEveryTag()
    {
        QFETCH(int, tag);
        auto window = makeViewerWindow();
        // Built before the action runs, since Posts records only later posts.
        Posts posts(QStringLiteral("SortingChanged"));
        std::unique_ptr<QAction> sort(item(QStringLiteral("sortByAction"), tag));
        QVERIFY(window->performMenuItem(sort.get()));
        QCOMPARE(posts.list.size(), 1);
        QCOMPARE(posts.list[0].sender, window.get());
        QCOMPARE(posts.list[0].userInfo.value(QStringLiteral("SortTag")), QVariant(tag));
    }

    void menuValidation_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("edited");
        // Columns: the action's object name, whether the window is marked modified, and the
        // expected result with the shields down.
        QTest::addColumn<bool>("enabled");
        QTest::newRow("journal list") << "toggleFolderListAction" << false << true;
        QTest::newRow("save, not edited") << "saveNoteAction" << false << false;
        QTest::newRow("save, edited") << "saveNoteAction" << true << true;
        QTest::newRow("new journal") << "newFolderAction" << false << true;
        QTest::newRow("empty Trash, Trash empty") << "emptyTrashAction" << false << false;
        QTest::newRow("sort") << "sortByAction" << false << true;
        QTest::newRow("entry info, no selection") << "noteInfoAction" << false << false;
        QTest::newRow("import") << "importAction" << false << true;
        QTest::newRow("export, no selection") << "exportAction" << false << false;
        // An action the window does not handle is reported as disabled.
        QTest::newRow("another action") << "printAction" << false << false;
    }

    // Each item of the window as the table says; while the privacy shields show, none.
    void menuValidation()
    {
        QFETCH(QString, action);
        QFETCH(bool, edited);
        QFETCH(bool, enabled);
        // Own delegate and application, so the shield state set below stays in this row and does
        // not reach the shared windows.
        AppDelegate delegate;
        Application application(&delegate);
        auto window = makeViewerWindow(&delegate);
        // Drives the save row: saveNoteAction is enabled only for a modified window.
        window->setWindowModified(edited);
        std::unique_ptr<QAction> menuItem(item(action));
        QCOMPARE(window->validateMenuItem(menuItem.get()), enabled);
        // With the shields up, every row gives false from both validate and perform, whatever the
        // table expected.
        delegate.setPrivacyShieldsShowing(true);
        QVERIFY(!window->validateMenuItem(menuItem.get()));
        QVERIFY(!window->performMenuItem(menuItem.get()));
    }

    // The title shows only the edited mark, before the program's name: the desktop then adds no
    // second " — Larkway" to it.
    void theTitleShowsTheEditedMark()
    {
        auto window = makeViewerWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Unmodified, the title is the bare program name; the mark below is a leading asterisk and
        // nothing more.
        QCOMPARE(window->windowHandle()->title(), QString("Larkway"));
        window->setWindowModified(true);
        QCOMPARE(window->windowHandle()->title(), QString("*Larkway"));
        QVERIFY(window->windowHandle()->title().endsWith(QString("Larkway")));
    }

    // The Format menu and the Entry menu's tag and place items are there, and no key runs two items.
    void menusHaveFormattingAndUniqueKeys()
    {
        auto window = makeViewerWindow();
        QVERIFY(window->menuBar()->findChild<QMenu *>("formatMenu"));
        QHash<QKeySequence, QString> seen;
        QStringList names;
        // A std::function, because the lambda has to call itself for submenus.
        std::function<void(const QList<QAction *> &)> visit = [&](const QList<QAction *> &items) {
            for (QAction *action : items) {
                names.append(action->objectName());
                if (action->menu())
                    visit(action->menu()->actions());
                // Items without a shortcut cannot clash, so only those with one go into the map.
                if (action->shortcut().isEmpty())
                    continue;
                // On a clash, the message names both items: the one found now and the one seen
                // first.
                QVERIFY2(!seen.contains(action->shortcut()),
                    qPrintable(action->objectName() + " and " + seen.value(action->shortcut())));
                seen.insert(action->shortcut(), action->objectName());
            }
        };
        visit(window->menuBar()->actions());
        for (const char *name : { "boldAction", "alignCenterAction", "plainTextAction", "showTagsAction", "locationAction" })
            QVERIFY2(names.contains(name), name);
        // Without an entry shown the editor takes neither of its items.
        for (QAction *action : window->menuBar()->findChildren<QAction *>()) {
            // Only items tagged with the editorCommand property are editor items. With no entry
            // shown, each of them must be refused.
            if (action->property("editorCommand").toBool())
                QVERIFY(!window->noteViewController() || !window->noteViewController()->validateEntryLineItem(action));
        }
    }

    // Empty Trash follows what the Trash holds.
    void emptyTrashFollowsTheTrash()
    {
        NoteManager &store = NoteManager::shared();
        // Creates the shared store in the temporary data directory set up in initTestCase. Later
        // tests reuse this connection.
        QVERIFY(store.createDatabase(QStringLiteral("secret1")));
        auto window = makeViewerWindow();
        std::unique_ptr<QAction> emptyTrash(item(QStringLiteral("emptyTrashAction")));
        QVERIFY(!window->validateMenuItem(emptyTrash.get()));

        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The entry starts in the unfiled folder, so adding it still leaves the Trash empty, as
        // the next check shows.
        const Note note = Note::initWithNewIdentifier(*store.journals().unfiledFolderIdentifier(), "summary", "summary",
            now, now, now, "Europe/Berlin", false, QString(), 0, 0, QByteArray("RTFD body"), Paperclips(),
            TagAssignmentLog());
        SaveRequest add;
        add.addNote(note);
        QVERIFY(store.executeSaveRequest(add));
        QVERIFY(!window->validateMenuItem(emptyTrash.get()));
        SaveRequest move;
        move.moveNotes({ note.identifier }, *store.journals().trashFolderIdentifier());
        QVERIFY(store.executeSaveRequest(move));
        // Moving the entry into the Trash is what enables Empty Trash.
        QVERIFY(window->validateMenuItem(emptyTrash.get()));
    }

    // A window refuses to close while the privacy shields show.
    void closingWaitsForTheShields()
    {
        AppDelegate delegate;
        Application application(&delegate);
        auto window = makeViewerWindow(&delegate);
        window->show();
        delegate.setPrivacyShieldsShowing(true);
        // A refused close leaves the window shown, which the next line checks. Lowering the
        // shields then lets close succeed.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        delegate.setPrivacyShieldsShowing(false);
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
    }

    // The File menu's New Journal… opens the sheet on the journal selected in the sidebar; Delete
    // reaches the sidebar while it has the focus, for journals of the user's own only.
    void journalCommandsReachTheSidebar()
    {
        NoteManager &store = NoteManager::shared();
        // The shared store may already be open from emptyTrashFollowsTheTrash, which runs earlier,
        // and is created only if it is not.
        if (!store.isConnected())
            QVERIFY(store.createDatabase(QStringLiteral("secret1")));
        const QString home = TestSupport::addFolder(store, QStringLiteral("Home"));
        auto window = makeViewerWindow();
        window->show();
        QAction *menuItem = nullptr;
        // The real menu item is looked up so that triggering it below goes through the menu bar,
        // not through a loose action.
        for (QAction *each : window->menuBar()->findChildren<QAction *>()) {
            if (each->objectName() == QLatin1String("newFolderAction"))
                menuItem = each;
        }
        QVERIFY(menuItem);
        QCOMPARE(menuItem->text(), QStringLiteral("New Journal\u2026"));

        SourceViewController *sidebar = window->sourceViewController();
        // Delete reaches the sidebar only while it has the focus, so the focus is moved there
        // first.
        sidebar->makeOutlineViewFirstResponder();
        std::unique_ptr<QAction> remove(item(QStringLiteral("deleteAction")));
        sidebar->selectFolderWithIdentifier(*store.journals().trashFolderIdentifier());
        // The Trash is not one of the user's own journals, so Delete is refused for it.
        QVERIFY(!window->validateMenuItem(remove.get()));
        sidebar->selectFolderWithIdentifier(home);
        QVERIFY(window->validateMenuItem(remove.get()));
        {
            Alert::Script script;
            // Answered with the second button. The later child journal created under Home shows
            // that this answer leaves Home in place.
            script.answer(Alert::SecondButton);
            QVERIFY(window->performMenuItem(remove.get()));
            // The alert may be shown asynchronously, so the test waits until its scripted answer
            // has been used.
            QTRY_COMPARE(script.pendingAnswers(), 0);
            QVERIFY(script.records().first().messageText.startsWith(QStringLiteral("Delete the journal 'Home'")));
        }

        menuItem->trigger();
        // A QPointer, so the check reads null rather than a dangling pointer if the sheet is
        // deleted.
        QPointer<NewFolderViewController> sheet = window->findChild<NewFolderViewController *>();
        QVERIFY(sheet && sheet->isVisible());
        // The sheet takes the sidebar's selection, which was set to Home above.
        QCOMPARE(sheet->selectedFolderIdentifier(), std::optional(home));
        sheet->setFolderName(QStringLiteral("Garden"));
        sheet->newFolderAction();
        const QList<Folder> children = *store.journals().childFolders(home, {});
        // Exactly one child: the delete question did not remove Home, and the sheet added a single
        // journal.
        QCOMPARE(children.size(), 1);
        QCOMPARE(children.first().name, QStringLiteral("Garden"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_data;
};

QTEST_MAIN(tst_ViewerWindow)
#include "tst_ViewerWindow.moc"
