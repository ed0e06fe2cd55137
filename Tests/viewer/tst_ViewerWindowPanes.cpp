// SPDX-License-Identifier: MIT
#include "editor/InfoViewController.h"
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "editor/SlideCollectionView.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/ArrayController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/Popover.h"
#include "platform/widgets/SplitViewItem.h"
#include "shared/StartOfDay.h"
#include "shared/widgets/ContentTextView.h"
#include "shared/widgets/CursorButton.h"
#include "shell/AppDelegate.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/Paperclips.h"
#include "support/AccessibleNames.h"
#include "support/EditorFixture.h"
#include "support/KeyboardFocus.h"
#include "support/StoreFolders.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/PlacardViewController.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"

#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "support/ViewerWindowSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace TestSupport;

namespace {

const QDateTime Start(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

// The entries the list shows, in its order.
QStringList listed(const ListViewController &list)
{
    QStringList identifiers;
    for (const InterfaceNotePointer &row : list.arrangedObjects()) {
        if (!row->isGroupRow())
            identifiers << row->identifier();
    }
    return identifiers;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

void type(NoteViewController &editor, const QString &text)
{
    QTextCursor cursor(editor.contentTextView()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

std::unique_ptr<QAction> menuItem(const QString &action, int tag = 0)
{
    auto item = std::make_unique<QAction>(QStringLiteral("item"));
    item->setObjectName(action);
    item->setData(tag);
    return item;
}

}

class tst_ViewerWindowPanes : public QObject
{
    Q_OBJECT
private:
    QString addJournal(const QString &name, const std::optional<QString> &parent = std::nullopt)
    {
        return TestSupport::addFolder(m_world->store, name, parent);
    }
    // An entry assigned to the moment the clock shows.
    QString addEntry(const QString &journal, const QString &text, const QDateTime &at = Start)
    {
        Clock::shared().freeze(at);
        const QString identifier = m_world->addEntry(journal, text);
        Clock::shared().freeze(Start);
        return identifier;
    }

    // A viewer window of the delegate's, shown and active; none when it does not become active.
    WindowController *shownActiveWindow()
    {
        WindowController *window = m_delegate->makeWindowController();
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        Clock::shared().freeze(Start);
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
        // The windows' panes use the application delegate's library.
        m_delegate = std::make_unique<AppDelegate>(&m_world->store);
        m_application = std::make_unique<Application>(m_delegate.get());
        QCOMPARE(&AppDelegate::programStore(), &m_world->store);
    }
    void init()
    {
        Clock::shared().freeze(Start);
        m_world->store.refuseSaves = false;
        m_world->store.refuseEntrySaves = false;
    }
    void cleanupTestCase()
    {
        m_application.reset();
        m_delegate.reset();
        m_world.reset();
        Clock::shared().unfreeze();
    }

    // A journal chosen in the sidebar narrows the list to its entries and empties the search; an
    // empty report changes nothing; with no journal selected the list shows nothing.
    void journalSelectionFiltersTheList()
    {
        const QString lake = addJournal("Lake");
        const QString hills = addJournal("Hills");
        const QStringList lakeEntries { addEntry(lake, "ice on the lake"), addEntry(lake, "swans") };
        const QString hillEntry = addEntry(hills, "fog in the hills");
        auto window = makeViewerWindow(m_delegate.get());
        ListViewController &list = *window->listViewController();
        list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, "fog");

        window->selectFolderWithIdentifier(lake);
        QCOMPARE(window->selectedFolderIdentifier(), lake);
        QCOMPARE(list.representedFolderIdentifier(), lake);
        QCOMPARE(sorted(listed(list)), sorted(lakeEntries));
        QCOMPARE(list.searchQuery(), QString());

        window->selectFolderWithIdentifier(hills);
        QCOMPARE(listed(list), QStringList { hillEntry });
        window->sourceViewControllerDidSelectFoldersWithIdentifiers(window->sourceViewController(), {});
        QCOMPARE(list.representedFolderIdentifier(), hills);
        QCOMPARE(listed(list), QStringList { hillEntry });

        window->sourceViewController()->outlineView()->selectionModel()->clearSelection();
        QCOMPARE(window->selectedFolderIdentifier(), std::nullopt);
        QCOMPARE(list.representedFolderIdentifier(), std::nullopt);
        QVERIFY(listed(list).isEmpty());
    }

    // A screen reader finds a name on every control of the window: the sidebar's journals, the
    // list, the search field's clear button, the editor's controls; the entry menu's submenus read as
    // something before they are first opened.
    void everyControlHasAName()
    {
        const QString journal = addJournal("Names");
        const QString entry = addEntry(journal, "named");
        auto window = makeViewerWindow(m_delegate.get());
        window->resize(1100, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->selectFolderWithIdentifier(journal);
        ListViewController &list = *window->listViewController();
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        QTest::keyClicks(list.searchTextField(), QStringLiteral("nam"));
        QCOMPARE(TestSupport::unnamedControls(window.get()), QStringList());
        for (const char *name : { "moveToMenu", "copyToMenu" }) {
            const QMenu *menu = window->findChild<QMenu *>(QLatin1String(name));
            QVERIFY(menu);
            for (const QAction *action : menu->actions())
                QVERIFY(!action->text().isEmpty());
        }
    }

    // The pane beside the list: the no-selection placard, the editor holding the one selected
    // entry, the multiple-selection placard; the window answers the selection.
    void editorPaneFollowsTheSelection()
    {
        const QString journal = addJournal("Pane");
        const QStringList entries { addEntry(journal, "first", Start.addDays(-2)),
            addEntry(journal, "second", Start.addDays(-1)), addEntry(journal, "third") };
        auto window = makeViewerWindow(m_delegate.get());
        window->resize(1100, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ListViewController &list = *window->listViewController();
        window->selectFolderWithIdentifier(journal);
        QCOMPARE(rightPane(*window), window->noSelectionViewController());
        QCOMPARE(window->numberOfSelectedNotes(), 0);
        const int listWidth = list.width();
        const int paneWidth = rightPane(*window)->width();
        // The sidebar and the list open at their own widths; the pane beside them takes the rest.
        QCOMPARE(window->sourceViewController()->width(), 220);
        QCOMPARE(listWidth, 300);

        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[1] }, false);
        QCOMPARE(rightPane(*window), window->noteViewController());
        // The editor takes the placard's place at its width; the list keeps its own.
        QTRY_COMPARE(window->noteViewController()->width(), paneWidth);
        QCOMPARE(list.width(), listWidth);
        QCOMPARE(window->noteViewController()->representedNoteIdentifier(), entries[1]);
        QCOMPARE(window->noteViewController()->contentTextView()->toPlainText(), QString("second"));
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { entries[1] });

        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[0], entries[1] }, false);
        QCOMPARE(rightPane(*window), window->multipleSelectionViewController());
        QCOMPARE(window->numberOfSelectedNotes(), 2);
        // The editor no longer holds an entry of the list.
        QCOMPARE(window->noteViewController()->representedNoteIdentifier(), std::nullopt);
        SplitViewItem *multiple = window->noteSplitViewController()->splitViewItems().at(1);
        list.selectNotesWithIdentifiersScrollSelectionToVisible(entries, false);
        QCOMPARE(window->noteSplitViewController()->splitViewItems().at(1), multiple);
        QCOMPARE(sorted(window->selectedNoteIdentifiers()), sorted(entries));

        list.arrayController().setSelectedObjects({});
        QCOMPARE(rightPane(*window), window->noSelectionViewController());
    }

    void editsAreSavedWhenTheEntryLeaves_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Save command") << "save";
        QTest::newRow("another entry selected") << "other entry";
        QTest::newRow("selection cleared") << "deselect";
        QTest::newRow("calendar day pressed") << "calendar";
        QTest::newRow("window minimised") << "minimise";
        QTest::newRow("window closed") << "close";
        QTest::newRow("application saves every editor") << "save all";
    }

    // Typing puts the edited mark on the window and enables Save; each way the entry can leave the
    // editor or the window stores the typed text and removes the mark.
    void editsAreSavedWhenTheEntryLeaves()
    {
        QFETCH(QString, trigger);
        const QString journal = addJournal("Edits " + trigger);
        const QString other = addEntry(journal, "other", Start.addDays(-3));
        const QString edited = addEntry(journal, "Dear diary");
        WindowController *window = m_delegate->makeWindowController();
        QPointer<WindowController> guard(window);
        window->show();
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ edited }, false);
        NoteViewController &editor = *window->noteViewController();
        auto save = menuItem("saveNoteAction");
        QVERIFY(!window->validateMenuItem(save.get()));

        type(editor, ", the lake froze.");
        QVERIFY(window->isWindowModified());
        QVERIFY(window->validateMenuItem(save.get()));

        if (trigger == "save")
            QVERIFY(window->performMenuItem(save.get()));
        else if (trigger == "other entry")
            window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ other }, false);
        else if (trigger == "deselect")
            window->listViewController()->arrayController().setSelectedObjects({});
        else if (trigger == "calendar")
            window->sourceViewControllerSelectNoteWithDateAssigned(
                window->sourceViewController(), startOfDay(Start.addDays(-3)));
        else if (trigger == "minimise")
            window->showMinimized();
        else if (trigger == "close")
            QVERIFY(window->close());
        else if (trigger == "save all")
            m_delegate->saveAllNotes();

        QCOMPARE(m_world->storedText(edited), QString("Dear diary, the lake froze."));
        if (guard) {
            QVERIFY(!window->isWindowModified());
            window->close();
        }
    }

    // An entry edited both in an entry window and in a viewer window: saving every editor stores
    // the entry window's text in the entry first; the viewer's is not written over it but added
    // beside it as a new entry, which the viewer's list then selects. Both texts are kept.
    void savingEveryEditorKeepsBothWindowsText()
    {
        const QString journal = addJournal("Both windows");
        const QString entry = addEntry(journal, "Shared");
        WindowController *viewer = m_delegate->makeWindowController();
        QPointer<WindowController> viewerGuard(viewer);
        viewer->show();
        viewer->selectFolderWithIdentifier(journal);
        viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        QPointer<NoteWindowController> own = m_delegate->makeNoteWindowController(entry);
        QVERIFY(own);
        own->specifyRepresentedNoteIdentifier(entry);
        QCOMPARE(viewer->noteViewController()->representedNoteIdentifier(), entry);

        type(*own->noteViewController(), " in its own window");
        type(*viewer->noteViewController(), " in the viewer");
        Alert::Script alerts;
        alerts.answer(Alert::FirstButton);
        m_delegate->saveAllNotes();
        QCOMPARE(m_world->storedText(entry), QString("Shared in its own window"));
        QVERIFY(!own->noteViewController()->dirty());
        QVERIFY(!viewer->noteViewController()->dirty());
        const std::optional<QString> added = viewer->noteViewController()->representedNoteIdentifier();
        QVERIFY(added && *added != entry);
        QCOMPARE(m_world->storedText(*added), QString("Shared in the viewer"));
        QCOMPARE(m_world->store.entries().note(*added)->folderIdentifier, journal);
        QTRY_COMPARE(viewer->selectedNoteIdentifiers(), QStringList { *added });
        QCOMPARE(alerts.records().size(), 1);
        QCOMPARE(alerts.records().first().messageText, QString("Your changes were saved as a new entry."));

        own->close();
        if (viewerGuard)
            viewer->close();
    }

    // A save the library refuses while the window closes: the user keeps the window (and the
    // edits) or closes anyway.
    void closingWithEditsThatCannotBeSaved()
    {
        const QString journal = addJournal("Refused");
        const QString entry = addEntry(journal, "kept");
        auto window = makeViewerWindow(m_delegate.get());
        window->show();
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        type(*window->noteViewController(), " and more");
        m_world->store.refuseSaves = true;

        Alert::Script alerts;
        alerts.answer(Alert::SecondButton);
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindowModified());
        QCOMPARE(window->noteViewController()->contentTextView()->toPlainText(), QString("kept and more"));
        alerts.answer(Alert::FirstButton);
        QVERIFY(window->close());
        QCOMPARE(alerts.records().size(), 2);
        QCOMPARE(alerts.records().at(0).buttons, QStringList({ "Close Anyway", "Cancel" }));
        QCOMPARE(m_world->storedText(entry), QString("kept"));
    }

    // A save the library refuses as the viewer window loses the focus is told at once on a sheet of
    // the window, once until a save succeeds; the Save command tells it each time. The program's
    // save of every window as it is left tells nothing by itself: the window's own does.
    void aRefusedSaveIsToldAtOnce()
    {
        const QString journal = addJournal("Told");
        const QString entry = addEntry(journal, "Dear diary");
        QWidget elsewhere;
        elsewhere.show();
        WindowController *window = shownActiveWindow();
        QVERIFY(window);
        const auto activate = [](QWidget *active) {
            active->activateWindow();
            QApplication::setActiveWindow(active);
            return QTest::qWaitForWindowActive(active);
        };
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        NoteViewController &editor = *window->noteViewController();
        type(editor, ", the lake froze.");
        m_world->store.refuseEntrySaves = true;
        Alert::Script alerts;
        alerts.answer(Alert::FirstButton);
        alerts.answer(Alert::FirstButton);

        const int attempts = m_world->store.attemptedSaves;
        m_delegate->applicationWillResignActive();
        QCOMPARE(m_world->store.attemptedSaves, attempts + 1);
        QCOMPARE(alerts.records().size(), 0);
        QVERIFY(activate(&elsewhere));
        QCOMPARE(alerts.records().size(), 1);
        QCOMPARE(alerts.records().first().messageText, QString("Your changes to this entry could not be saved."));
        QVERIFY(alerts.records().first().sheet);
        QVERIFY(window->isWindowModified());
        QCOMPARE(editor.contentTextView()->toPlainText(), QString("Dear diary, the lake froze."));

        QVERIFY(activate(window));
        QVERIFY(activate(&elsewhere));
        QCOMPARE(alerts.records().size(), 1);
        QVERIFY(activate(window));
        const auto save = menuItem("saveNoteAction");
        QVERIFY(window->performMenuItem(save.get()));
        QCOMPARE(alerts.records().size(), 2);

        m_world->store.refuseEntrySaves = false;
        Clock::shared().advance(AutosaveLimits::interval * 1000);
        QVERIFY(!window->isWindowModified());
        QCOMPARE(m_world->storedText(entry), QString("Dear diary, the lake froze."));
        window->close();
    }

    void refusedEditsStayUntilLetGo_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("keep");
        // Whether the list still shows the edited entry after the trigger.
        QTest::addColumn<bool>("listed");
        // The entry the editor shows once the edits are discarded: "other", "edited" or none.
        QTest::addColumn<QString>("afterDiscard");
        const struct
        {
            const char *trigger;
            bool listed;
            // None: the discarding takes the same way as another row's.
            const char *afterDiscard;
        } rows[] = {
            { "another entry", true, "other" },
            { "several entries", true, nullptr },
            { "selection cleared", true, nullptr },
            { "calendar day", true, nullptr },
            { "journal chosen", false, nullptr },
            { "search", false, nullptr },
            { "journal deleted", false, "" },
            { "new entry", true, "edited" },
        };
        for (const auto &row : rows) {
            QTest::addRow("%s, kept", row.trigger) << QString(row.trigger) << true << row.listed << QString();
            if (row.afterDiscard) {
                QTest::addRow("%s, discarded", row.trigger)
                    << QString(row.trigger) << false << row.listed << QString(row.afterDiscard);
            }
        }
    }

    // With the library refusing the entry's save (a full disk), nothing that would show another entry
    // in the editor drops the edits: the user is asked, and the edits either stay (the list selects
    // the entry again where it shows it, and they are stored once there is room) or go. Kept edits of
    // an entry whose journal was deleted, which sent it to the Trash, become a new entry in Unfiled.
    void refusedEditsStayUntilLetGo()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, keep);
        QFETCH(bool, listed);
        QFETCH(QString, afterDiscard);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QString journal = addJournal("Full " + name);
        const QString other = addEntry(journal, "other", Start.addDays(-3));
        const QString edited = addEntry(journal, "Dear diary");
        WindowController *window = m_delegate->makeWindowController();
        window->show();
        window->selectFolderWithIdentifier(journal);
        ListViewController &list = *window->listViewController();
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ edited }, false);
        NoteViewController &editor = *window->noteViewController();
        type(editor, ", the lake froze.");
        m_world->store.refuseEntrySaves = true;

        Alert::Script alerts;
        alerts.answer(keep ? Alert::FirstButton : Alert::SecondButton);
        // Then the new entry is refused as well.
        if (trigger == "new entry" && !keep)
            alerts.answer(Alert::FirstButton);
        if (trigger == "another entry")
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ other }, false);
        else if (trigger == "several entries")
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ edited, other }, false);
        else if (trigger == "selection cleared")
            list.arrayController().setSelectedObjects({});
        else if (trigger == "calendar day")
            window->sourceViewControllerSelectNoteWithDateAssigned(
                window->sourceViewController(), startOfDay(Start.addDays(-3)));
        else if (trigger == "journal chosen")
            window->selectFolderWithIdentifier(*m_world->store.journals().unfiledFolderIdentifier());
        else if (trigger == "search")
            list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, "nowhere");
        else if (trigger == "journal deleted")
            QVERIFY(window->sourceViewController()->deleteFolderWithIdentifier(journal));
        else if (trigger == "new entry")
            window->newNote();
        // The question comes once the change is over.
        QCoreApplication::processEvents();
        QCOMPARE(alerts.pendingAnswers(), 0);

        const Alert::Script::Record question = alerts.records().first();
        QCOMPARE(question.messageText, QString("Your changes to this entry could not be saved."));
        QCOMPARE(question.buttons, QStringList({ "Keep Editing", "Discard Changes" }));
        QCOMPARE(m_world->storedText(edited), QString("Dear diary"));
        const bool trashed = trigger == "journal deleted";
        if (keep) {
            QCOMPARE(alerts.records().size(), 1);
            QCOMPARE(editor.representedNoteIdentifier(), trashed ? std::nullopt : std::optional(edited));
            QCOMPARE(editor.contentTextView()->toPlainText(), QString("Dear diary, the lake froze."));
            QVERIFY(window->isWindowModified());
            QCOMPARE(rightPane(*window), &editor);
            QCOMPARE(window->selectedNoteIdentifiers(), listed ? QStringList { edited } : QStringList());
        } else {
            QVERIFY(!window->isWindowModified());
            const QMap<QString, QString> entries { { "other", other }, { "edited", edited } };
            QCOMPARE(editor.representedNoteIdentifier().value_or(QString()), entries.value(afterDiscard));
            if (trigger == "new entry")
                QCOMPARE(alerts.records().last().messageText, QString("The new entry could not be made."));
        }

        // Once there is room again, the retry stores what was kept and nothing that was let go.
        m_world->store.refuseEntrySaves = false;
        if (keep && trashed)
            alerts.answer(Alert::FirstButton);
        Clock::shared().advance(AutosaveLimits::interval * 1000);
        QCOMPARE(m_world->storedText(edited), QString(keep && !trashed ? "Dear diary, the lake froze." : "Dear diary"));
        if (keep && trashed) {
            const std::optional<QString> kept = editor.representedNoteIdentifier();
            QVERIFY(kept && *kept != edited);
            QCOMPARE(m_world->storedText(*kept), QString("Dear diary, the lake froze."));
            QCOMPARE(m_world->store.entries().note(*kept)->folderIdentifier, *m_world->store.journals().unfiledFolderIdentifier());
            QCOMPARE(alerts.records().last().messageText, QString("Your changes were saved as a new entry."));
        }
        QVERIFY(!window->isWindowModified());
        window->close();
    }

    // A new entry is stored at once in the selected journal, selected alone in the list, shown in
    // the editor with the text cursor in its body.
    void newEntryIsStoredAndSelected()
    {
        const QString journal = addJournal("New entries");
        const QString old = addEntry(journal, "old");
        WindowController *window = shownActiveWindow();
        QVERIFY(window);
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ old }, false);

        window->newNote();
        const std::optional<QString> made = window->noteViewController()->representedNoteIdentifier();
        QVERIFY(made && *made != old);
        QCOMPARE(m_world->store.entries().note(*made)->folderIdentifier, journal);
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { *made });
        QCOMPARE(sorted(listed(*window->listViewController())), sorted({ old, *made }));
        QCOMPARE(rightPane(*window), window->noteViewController());
        QTRY_VERIFY(window->noteViewController()->isContentTextViewFirstResponder());
        QVERIFY(!window->isWindowModified());
        window->close();
    }

    void newEntryShowsWhereItWent_data()
    {
        QTest::addColumn<QString>("hiding");
        QTest::addColumn<bool>("inUnfiled");
        QTest::newRow("Trash selected") << "trash" << true;
        QTest::newRow("no journal selected") << "none" << true;
        QTest::newRow("a search") << "search" << false;
        QTest::newRow("favourites only") << "favourites" << false;
        QTest::newRow("a tag filter") << "tags" << false;
    }

    // A new entry that the list would not show: the list lets go of what hides it (the search, the
    // filters) or shows the journal it went to, and selects it there.
    void newEntryShowsWhereItWent()
    {
        QFETCH(QString, hiding);
        QFETCH(bool, inUnfiled);
        const QString tag = m_world->addTag("hidden " + hiding);
        const QString journal = addJournal("Shown " + hiding);
        const QString old = m_world->addEntry(journal, "old", 0, { tag });
        WindowController *window = shownActiveWindow();
        QVERIFY(window);
        ListViewController &list = *window->listViewController();
        window->selectFolderWithIdentifier(journal);
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ old }, false);
        if (hiding == "trash")
            window->selectFolderWithIdentifier(*m_world->store.journals().trashFolderIdentifier());
        else if (hiding == "none")
            window->sourceViewController()->outlineView()->selectionModel()->clearSelection();
        else if (hiding == "search")
            list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, "old");
        else if (hiding == "favourites")
            list.favoriteAction();
        else if (hiding == "tags") {
            list.filterTagAssignmentLog().add(TagAssignmentEntry {
                IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tag, QString(),
                TagAssignmentStatus::NewlyAssigned });
            list.tagViewControllerTagAssignmentsChanged();
        }

        window->newNote();
        const std::optional<QString> made = window->noteViewController()->representedNoteIdentifier();
        QVERIFY(made && *made != old);
        const QString expected = inUnfiled ? *m_world->store.journals().unfiledFolderIdentifier() : journal;
        QCOMPARE(m_world->store.entries().note(*made)->folderIdentifier, expected);
        QCOMPARE(window->selectedFolderIdentifier(), expected);
        QVERIFY(listed(list).contains(*made));
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { *made });
        QCOMPARE(rightPane(*window), window->noteViewController());
        QCOMPARE(list.searchQuery(), QString());
        QVERIFY(!list.filterFavorites());
        window->close();
    }

    // A window made by the shell is handed the shell as its delegate: an entry the list opens gets a
    // window of its own, and asking again brings that window back rather than a second one.
    void entryOpensInItsOwnWindow()
    {
        const QString journal = addJournal("Own windows");
        const QString entry = addEntry(journal, "opened alone");
        WindowController *window = m_delegate->makeWindowController();
        QCOMPARE(window->delegate(), static_cast<WindowControllerDelegate *>(m_delegate.get()));
        const qsizetype before = m_delegate->noteWindowControllers().size();

        window->listViewControllerOpenWindowForNoteWithIdentifier(window->listViewController(), entry);
        QCOMPARE(m_delegate->noteWindowControllers().size(), before + 1);
        QPointer<NoteWindowController> opened = m_delegate->noteWindowControllers().last();
        QCOMPARE(opened->representedNoteIdentifier(), std::optional<QString>(entry));
        window->listViewControllerOpenWindowForNoteWithIdentifier(window->listViewController(), entry);
        QCOMPARE(m_delegate->noteWindowControllers().size(), before + 1);

        opened->close();
        window->close();
    }

    // The Delete item and key reach the pane that has the focus: in the sidebar they ask about the
    // journal, in the list they move entries; the shell's move and copy requests act on the list's
    // selection.
    void entryCommandsReachTheList()
    {
        const QString journal = addJournal("Commands");
        const QString other = addJournal("Elsewhere");
        const QStringList entries { addEntry(journal, "one"), addEntry(journal, "two"), addEntry(journal, "three") };
        WindowController *window = shownActiveWindow();
        QVERIFY(window);
        window->selectFolderWithIdentifier(journal);
        ListViewController &list = *window->listViewController();
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[0], entries[1] }, false);
        auto *deleteItem = window->findChild<QAction *>(QStringLiteral("deleteAction"));
        QVERIFY(deleteItem);
        QCOMPARE(deleteItem->shortcut(), QKeySequence(QKeySequence::Delete));

        Alert::Script script;
        window->sourceViewController()->makeOutlineViewFirstResponder();
        QTRY_VERIFY(window->sourceViewController()->isOutlineViewFirstResponder());
        QVERIFY(window->validateMenuItem(deleteItem));
        script.answer(Alert::SecondButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(script.records().size(), 1);
        QVERIFY(script.records().first().messageText.contains(QStringLiteral("'Commands'")));
        QVERIFY(m_world->store.journals().folder(journal).has_value());
        QCOMPARE(m_world->store.entries().note(entries[0])->folderIdentifier, journal);
        // The menu opened on a special journal shows Delete disabled.
        window->selectFolderWithIdentifier(HardcodedFolderIdentifiers::trash());
        window->sourceViewController()->makeOutlineViewFirstResponder();
        QTRY_VERIFY(window->sourceViewController()->isOutlineViewFirstResponder());
        auto *entryMenu = qobject_cast<QMenu *>(deleteItem->parent());
        QVERIFY(entryMenu);
        Q_EMIT entryMenu->aboutToShow();
        QVERIFY(!deleteItem->isEnabled());
        Q_EMIT entryMenu->aboutToHide();
        window->selectFolderWithIdentifier(journal);
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[0], entries[1] }, false);

        list.makeListViewFirstResponder();
        QTRY_VERIFY(list.isListViewFirstResponder());
        QVERIFY(window->validateMenuItem(deleteItem));
        script.answer(Alert::FirstButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QTRY_COMPARE(m_world->store.entries().note(entries[1])->folderIdentifier, HardcodedFolderIdentifiers::trash());
        QCOMPARE(m_world->store.entries().note(entries[0])->folderIdentifier, HardcodedFolderIdentifiers::trash());
        QCOMPARE(listed(list), QStringList { entries[2] });

        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[2] }, false);
        window->copySelectedNotesToFolderWithIdentifier(other);
        QCOMPARE(m_world->store.journals().noteIdentifiers(other).value().size(), 1);
        window->moveSelectedNotesToFolderWithIdentifier(other);
        QCOMPARE(m_world->store.entries().note(entries[2])->folderIdentifier, other);
        QVERIFY(listed(list).isEmpty());

        // New Entry starts an entry in the shown journal, stored and selected.
        auto *newItem = window->findChild<QAction *>(QStringLiteral("newNoteAction"));
        QVERIFY(newItem && window->validateMenuItem(newItem));
        newItem->trigger();
        const std::optional<QString> made = window->noteViewController()->representedNoteIdentifier();
        QVERIFY(made);
        QCOMPARE(m_world->store.entries().note(*made)->folderIdentifier, journal);
        QCOMPARE(listed(list), QStringList { *made });
        window->close();
    }

    // Entry > Entry Info… (Ctrl+Shift+I) opens the editor's information popover, with exactly one
    // entry selected.
    void entryInfoIsInTheEntryMenu()
    {
        const QString journal = addJournal("Info");
        const QStringList entries { addEntry(journal, "one", Start.addDays(-1)), addEntry(journal, "two") };
        WindowController *window = shownActiveWindow();
        QVERIFY(window);
        window->selectFolderWithIdentifier(journal);
        ListViewController &list = *window->listViewController();
        auto *info = window->findChild<QAction *>(QStringLiteral("noteInfoAction"));
        QVERIFY(info);
        QCOMPARE(info->text(), QString("Entry Info\u2026"));
        QCOMPARE(info->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+I")));
        auto *entryMenu = qobject_cast<QMenu *>(info->parent());
        QVERIFY(entryMenu && entryMenu->actions().contains(info));
        QCOMPARE(entryMenu->title(), QString("&Entry"));

        const auto enabledInMenu = [&] {
            Q_EMIT entryMenu->aboutToShow();
            const bool enabled = info->isEnabled();
            Q_EMIT entryMenu->aboutToHide();
            return enabled;
        };
        QVERIFY(!enabledInMenu());
        list.selectNotesWithIdentifiersScrollSelectionToVisible(entries, false);
        QVERIFY(!enabledInMenu());
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[1] }, false);
        QVERIFY(enabledInMenu());

        list.makeListViewFirstResponder();
        QTRY_VERIFY(list.isListViewFirstResponder());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        NoteViewController &editor = *window->noteViewController();
        QVERIFY(editor.popover() && editor.popover()->isVisible());
        auto *popover = qobject_cast<InfoViewController *>(editor.popover()->contentWidget());
        QVERIFY(popover);
        QCOMPARE(popover->folderButton()->currentData().toString(), journal);
        QCOMPARE(editor.popover()->host(), editor.dateAssignedTextField());
        editor.popover()->close();
        window->close();
    }

    // Delete on the editor's attachment strip deletes the selected pictures, not the entry: the
    // strip takes the key before the Entry menu's Delete while it has the focus and a selection.
    void attachmentStripTakesDelete()
    {
        const QString journal = addJournal("Pictures");
        const QString entry = m_world->addEntry(journal, "two pictures", 2);
        WindowController *window = shownActiveWindow();
        QVERIFY(window);
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        NoteViewController &editor = *window->noteViewController();
        SlideCollectionView &strip = *editor.collectionView();
        QCOMPARE(strip.numberOfItems(), 2);
        strip.setFocus();
        QTRY_VERIFY(strip.hasFocus());
        strip.selectionModel()->select(strip.model()->index(0, 0), QItemSelectionModel::Select);

        Alert::Script alerts;
        QTest::keyClick(&strip, Qt::Key_Delete);
        QCOMPARE(strip.numberOfItems(), 1);
        QCOMPARE(editor.currentPaperclips().paperclip(0)->status, PaperclipStatus::Deleted);
        QVERIFY(editor.dirty());
        QVERIFY(alerts.records().isEmpty());
        QCOMPARE(m_world->store.entries().note(entry)->folderIdentifier, journal);

        // With nothing selected the key is left to the window, which deletes nothing from the editor.
        strip.clearSelection();
        QTest::keyClick(&strip, Qt::Key_Delete);
        QCOMPARE(strip.numberOfItems(), 1);
        QVERIFY(alerts.records().isEmpty());
        QCOMPARE(m_world->store.entries().note(entry)->folderIdentifier, journal);

        // The last picture deleted, the strip closes and hands its focus to the text.
        strip.selectionModel()->select(strip.model()->index(0, 0), QItemSelectionModel::Select);
        QTest::keyClick(&strip, Qt::Key_Delete);
        QCOMPARE(strip.numberOfItems(), 0);
        QCOMPARE(strip.height(), 0);
        QCOMPARE(QApplication::focusWidget(), editor.contentTextView());
        window->close();
    }

    // The sort items act on the list's sort and carry the check marks of its field and direction.
    void sortItemsFollowTheList()
    {
        auto window = makeViewerWindow(m_delegate.get());
        ListViewController &list = *window->listViewController();
        const QList<int> tags { 0, 1, 2, 100, 101 };
        auto checked = [&] {
            QList<int> marks;
            for (int tag : tags) {
                auto item = menuItem("sortByAction", tag);
                if (window->validateMenuItem(item.get()) && item->isChecked())
                    marks << tag;
            }
            return marks;
        };
        QCOMPARE(checked(), QList<int>({ 2, 101 }));
        const struct
        {
            int tag;
            SortField field;
            SortDirection direction;
        } steps[] = {
            { 0, SortField::DateCreated, SortDirection::Descending },
            { 100, SortField::DateCreated, SortDirection::Ascending },
            { 7, SortField::DateCreated, SortDirection::Ascending },
            { 1, SortField::DateEdited, SortDirection::Ascending },
        };
        for (const auto &step : steps) {
            auto item = menuItem("sortByAction", step.tag);
            QVERIFY(window->performMenuItem(item.get()));
            QCOMPARE(list.selectedSortField(), step.field);
            QCOMPARE(list.selectedSortDirection(), step.direction);
        }
        QCOMPARE(checked(), QList<int>({ 1, 100 }));
    }

    // View > Search and the search field's context menu choose the search options: the placeholder,
    // one check mark of each pair and the window's state follow; the search in force runs again;
    // choosing the option already chosen changes nothing.
    void searchOptionsAreChosenInTheMenus()
    {
        const QString journal = addJournal("Options");
        const QStringList foxes { addEntry(journal, "red fox", Start.addDays(-1)), addEntry(journal, "fox trail") };
        addEntry(journal, "heron");
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        ListViewController &list = *window->listViewController();
        QTest::keyClicks(list.searchTextField(), QStringLiteral("fox"));
        QCOMPARE(sorted(listed(list)), sorted(foxes));
        QSignalSpy invalidated(&list, &ListViewController::restorableStateInvalidated);

        auto *viewMenu = window->findChild<QMenu *>(QStringLiteral("searchOptionsMenu"));
        QVERIFY(viewMenu);
        const auto option = [](QMenu *menu, int tag) {
            for (QAction *item : menu->actions()) {
                if (item->objectName() == QLatin1String("updateFilterOptionsAction") && item->data().toInt() == tag)
                    return item;
            }
            return static_cast<QAction *>(nullptr);
        };
        const auto checked = [&](QMenu *menu) {
            Q_EMIT menu->aboutToShow();
            QList<int> marks;
            for (int tag : { 0, 1, 100, 101 }) {
                QAction *item = option(menu, tag);
                if (item && item->isEnabled() && item->isChecked())
                    marks << tag;
            }
            Q_EMIT menu->aboutToHide();
            return marks;
        };
        const auto state = [&] {
            KeyedArchive archive;
            window->encodeRestorableState(archive);
            return QList<qint64> { archive.integer("selectedSearchField"), archive.integer("selectedSearchType") };
        };
        QCOMPARE(checked(viewMenu), QList<int>({ 0, 100 }));
        QCOMPARE(option(viewMenu, 0)->text(), QString("All Fields"));
        QCOMPARE(option(viewMenu, 1)->text(), QString("Title Only"));
        QCOMPARE(option(viewMenu, 100)->text(), QString("Basic"));
        QCOMPARE(option(viewMenu, 101)->text(), QString("Advanced"));
        QCOMPARE(list.searchTextField()->placeholderText(), QString("Search"));

        option(viewMenu, 1)->trigger();
        QCOMPARE(list.searchTextField()->placeholderText(), QString("Search Title"));
        QCOMPARE(checked(viewMenu), QList<int>({ 1, 100 }));
        QVERIFY(invalidated.size() > 0);
        QCOMPARE(state(), QList<qint64>({ 1, 100 }));
        QCOMPARE(list.searchQuery(), QString("fox"));
        QCOMPARE(sorted(listed(list)), sorted(foxes));

        // The option already chosen: nothing changes, and the window's state is not touched.
        invalidated.clear();
        option(viewMenu, 1)->trigger();
        QCOMPARE(invalidated.size(), 0);
        QCOMPARE(checked(viewMenu), QList<int>({ 1, 100 }));
        QCOMPARE(list.searchTextField()->placeholderText(), QString("Search Title"));

        // The search field's own menu holds the same options, with the same marks.
        std::unique_ptr<QMenu> context(list.makeSearchFieldContextMenu());
        auto *contextOptions = context->findChild<QMenu *>(QStringLiteral("searchOptionsMenu"));
        QVERIFY(contextOptions);
        QVERIFY(context->actions().contains(contextOptions->menuAction()));
        QCOMPARE(checked(contextOptions), QList<int>({ 1, 100 }));
        option(contextOptions, 101)->trigger();
        option(contextOptions, 0)->trigger();
        QCOMPARE(list.searchTextField()->placeholderText(), QString("Search"));
        QCOMPARE(checked(viewMenu), QList<int>({ 0, 101 }));
        QCOMPARE(state(), QList<qint64>({ 0, 101 }));
        QCOMPARE(sorted(listed(list)), sorted(foxes));

        // While the privacy shields show, the window's items are disabled.
        m_delegate->setPrivacyShieldsShowing(true);
        QCOMPARE(checked(viewMenu), QList<int>());
        QVERIFY(!window->performMenuItem(option(viewMenu, 1)));
        m_delegate->setPrivacyShieldsShowing(false);
        QCOMPARE(list.selectedSearchField(), SearchField::All);
    }

    // A pressed calendar day selects the list's first entry of that day alone; a day without an
    // entry in the list leaves the selection.
    void calendarDaySelectsItsEntry()
    {
        const QString journal = addJournal("Calendar");
        const QString early = addEntry(journal, "early", Start.addDays(-5));
        const QString late = addEntry(journal, "late", Start);
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        SourceViewController *sidebar = window->sourceViewController();

        window->sourceViewControllerSelectNoteWithDateAssigned(sidebar, startOfDay(Start.addDays(-5)));
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { early });
        QCOMPARE(window->noteViewController()->representedNoteIdentifier(), early);
        window->sourceViewControllerSelectNoteWithDateAssigned(sidebar, startOfDay(Start.addDays(-4)));
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { early });
        window->sourceViewControllerSelectNoteWithDateAssigned(sidebar, startOfDay(Start));
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { late });
    }

    // The keyboard goes down the sidebar as it is drawn (the weather band, the journals, the
    // calendar) and on to the list; Return on the calendar's day selects its entry as a click does.
    // Ctrl+Tab leaves the entry's text as it is.
    void keyboardGoesDownTheSidebar()
    {
        const QString journal = addJournal("Keys");
        const QString today = addEntry(journal, "today", Start);
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        SourceViewController *sidebar = window->sourceViewController();
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            return QApplication::focusWidget();
        };
        sidebar->outlineView()->setFocus(Qt::TabFocusReason);
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), sidebar->weatherImageButton());
        QCOMPARE(press(Qt::Key_Tab), sidebar->outlineView());
        QCOMPARE(press(Qt::Key_Tab), sidebar->miniCalendarView());
        // Return goes by the marks shown: once the worker's read has brought them.
        QTRY_VERIFY(sidebar->miniCalendarViewNoteStatusForDate(sidebar->miniCalendarView(), Start).hasNotes);
        press(Qt::Key_Return);
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { today });
        QWidget *next = press(Qt::Key_Tab);
        QVERIFY(next && !sidebar->isAncestorOf(next));

        ContentTextView *text = window->noteViewController()->contentTextView();
        const QString written = text->toPlainText();
        text->setFocus(Qt::TabFocusReason);
        QVERIFY(press(Qt::Key_Tab, Qt::ControlModifier) != text);
        QCOMPARE(text->toPlainText(), written);
    }

    void tabGoesThroughTheEditorAsItIsDrawn_data()
    {
        QTest::addColumn<bool>("ownWindow");
        QTest::addColumn<int>("pictures");
        QTest::newRow("viewer window") << false << 0;
        QTest::newRow("viewer window, with a picture") << false << 1;
        QTest::newRow("entry window") << true << 0;
        QTest::newRow("entry window, with a picture") << true << 1;
    }

    // Tab goes from the list (in an entry window from the date line) through the editor's date line,
    // paperclip, favourite, tags and place lines and the pictures there are, into the text; Shift+Tab
    // goes back the same way. Ctrl+Tab leaves the text for a control on show, never the empty strip,
    // and goes on from there.
    void tabGoesThroughTheEditorAsItIsDrawn()
    {
        QFETCH(bool, ownWindow);
        QFETCH(int, pictures);
        const QString journal = addJournal("Tabs");
        const QString entry = m_world->addEntry(journal, "tabbed", pictures);
        std::unique_ptr<WindowController> viewer;
        QWidget *window = nullptr;
        NoteViewController *editor = nullptr;
        if (ownWindow) {
            m_delegate->openWindowForNoteWithIdentifier(entry);
            NoteWindowController *entryWindow = m_delegate->noteWindowControllers().last();
            editor = entryWindow->noteViewController();
            window = entryWindow;
        } else {
            viewer = makeViewerWindow(m_delegate.get());
            viewer->selectFolderWithIdentifier(journal);
            viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
            editor = viewer->noteViewController();
            window = viewer.get();
        }
        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(editor->representedNoteIdentifier(), entry);
        SlideCollectionView *strip = editor->collectionView();
        QTRY_COMPARE(strip->height() > 0, pictures > 0);
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            return QApplication::focusWidget();
        };

        QList<QWidget *> lines;
        lines << editor->dateAssignedTextField() << editor->findChild<QWidget *>(QStringLiteral("addAttachmentsButton"))
              << editor->favoriteButton() << editor->assignedTagsTextField() << editor->infoTextField();
        if (pictures)
            lines << strip;
        if (ownWindow)
            editor->dateAssignedTextField()->setFocus(Qt::TabFocusReason);
        else
            viewer->listViewController()->makeListViewFirstResponder();
        QList<QWidget *> reached;
        if (ownWindow)
            reached << QApplication::focusWidget();
        for (QWidget *focus = nullptr; focus != editor->contentTextView() && reached.size() <= lines.size();)
            reached << (focus = press(Qt::Key_Tab));
        lines << editor->contentTextView();
        QCOMPARE(reached, lines);
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), lines.at(lines.size() - 2));

        editor->makeContentTextViewFirstResponder();
        QWidget *next = press(Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(next != editor->contentTextView() && next != strip);
        QVERIFY(next->isVisible() && !next->visibleRegion().isEmpty());
        QWidget *after = press(Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(after != next && after->isVisible() && !after->visibleRegion().isEmpty());
        if (ownWindow)
            window->close();
    }

    // A new window starts with the keyboard in the entry list. Entry > Move To chosen with the keys
    // leaves it there, on the entry after the one moved away (the one before when none follows), where
    // the arrow keys go on; when the last entry leaves with the focus in its text, the focus goes to
    // the list.
    void keyboardStaysInTheListThroughMoves()
    {
        const QString journal = addJournal("Moving");
        const QString elsewhere = addJournal("Moved Away");
        for (int day = 4; day >= 1; --day)
            addEntry(journal, QStringLiteral("day %1").arg(day), Start.addDays(-day));
        WindowController *window = shownActiveWindow();
        QVERIFY(window);
        ListViewController &list = *window->listViewController();
        QCOMPARE(QApplication::focusWidget(), list.tableView());

        window->selectFolderWithIdentifier(journal);
        const QStringList shown = listed(list);
        QCOMPARE(shown.size(), 4);
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ shown.at(1) }, false);
        list.makeListViewFirstResponder();
        // The keys a person presses: Alt+E, down to Move To, into it, down to the journal, Return.
        const auto moveWithKeys = [&] {
            QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
            auto *entryMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(entryMenu);
            QVERIFY(TestSupport::chooseWithKeys(entryMenu, QStringLiteral("Move To"), Qt::Key_Right));
            auto *moveTo = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(moveTo && moveTo != entryMenu);
            QVERIFY(TestSupport::chooseWithKeys(moveTo, QStringLiteral("Moved Away"), Qt::Key_Return));
            QTRY_VERIFY(!QApplication::activePopupWidget());
        };
        moveWithKeys();
        QCOMPARE(m_world->store.entries().note(shown.at(1))->folderIdentifier, elsewhere);
        QCOMPARE(QApplication::focusWidget(), list.tableView());
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { shown.at(2) });
        QCOMPARE(window->noteViewController()->representedNoteIdentifier(), shown.at(2));
        QTest::keyClick(list.tableView(), Qt::Key_Down);
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { shown.at(3) });

        moveWithKeys();
        QCOMPARE(QApplication::focusWidget(), list.tableView());
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { shown.at(2) });
        moveWithKeys();
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { shown.at(0) });

        window->noteViewController()->makeContentTextViewFirstResponder();
        QVERIFY(window->noteViewController()->isContentTextViewFirstResponder());
        moveWithKeys();
        QVERIFY(listed(list).isEmpty());
        QCOMPARE(rightPane(*window), window->noSelectionViewController());
        QCOMPARE(QApplication::focusWidget(), list.tableView());
        window->close();
    }

    // Hiding the journal list moves the list's settings button clear of the window's edge; the
    // list's own request hides the journal list without a "VisibilityChanged" post.
    void journalListVisibilityReachesTheList()
    {
        auto window = makeViewerWindow(m_delegate.get());
        window->show();
        ListViewController &list = *window->listViewController();
        QObject receiver;
        int posts = 0;
        NotificationCenter::defaultCenter().addObserver(
            &receiver, FolderListNotifications::VisibilityChanged, [&](const Notification &) { ++posts; });

        auto toggle = menuItem("toggleFolderListAction");
        QVERIFY(window->performMenuItem(toggle.get()));
        QVERIFY(!window->listViewControllerIsFolderListVisible());
        QVERIFY(list.listSettingsButtonOffset() > 0);
        QVERIFY(window->performMenuItem(toggle.get()));
        QVERIFY(window->listViewControllerIsFolderListVisible());
        QCOMPARE(list.listSettingsButtonOffset(), 0);
        QCOMPARE(posts, 2);

        list.listSettingsViewControllerChangeFolderListVisibility(false);
        QVERIFY(window->sourceSplitViewItem()->isCollapsed());
        QVERIFY(list.listSettingsButtonOffset() > 0);
        list.listSettingsViewControllerChangeFolderListVisibility(true);
        QVERIFY(!window->sourceSplitViewItem()->isCollapsed());
        QCOMPARE(posts, 2);
    }

    // A new tag filter reloads the list; the selected entry stays selected when it is still
    // listed, and otherwise the placard follows the list's selection.
    void tagFilterKeepsTheSelectionItCan()
    {
        const QString tag = m_world->addTag("winter");
        const QString journal = addJournal("Tagged");
        const QString tagged = m_world->addEntry(journal, "snow", 0, { tag });
        const QString plain = addEntry(journal, "rain");
        for (const QString &selected : { tagged, plain }) {
            auto window = makeViewerWindow(m_delegate.get());
            ListViewController &list = *window->listViewController();
            window->selectFolderWithIdentifier(journal);
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ selected }, false);
            list.filterTagAssignmentLog().add(
                TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tag,
                    QString(), TagAssignmentStatus::NewlyAssigned });
            list.tagViewControllerTagAssignmentsChanged();
            QCOMPARE(listed(list), QStringList { tagged });
            if (selected == tagged) {
                QCOMPARE(window->selectedNoteIdentifiers(), QStringList { tagged });
                QCOMPARE(rightPane(*window), window->noteViewController());
            } else {
                QCOMPARE(window->numberOfSelectedNotes(), 0);
                QCOMPARE(rightPane(*window), window->noSelectionViewController());
            }
        }
    }

    // The nine keys go into the state and bring a second window to the same place.
    void stateComesBackInAnotherWindow()
    {
        const QString parent = addJournal("Travels");
        const QString child = addJournal("Norway", parent);
        // Norway has a journal of its own, so that it can be expanded.
        QVERIFY(!addJournal("Tromsø", child).isEmpty());
        const QStringList entries { addEntry(child, "fjord walk", Start.addDays(-1)), addEntry(child, "fjord ferry"),
            addEntry(child, "northern lights") };
        auto window = makeViewerWindow(m_delegate.get());
        window->show();
        ListViewController &list = *window->listViewController();
        window->sourceViewController()->restoreExpandedStateWithFolderIdentifiers({ parent, child });
        window->selectFolderWithIdentifier(child);
        list.setSortFieldDirection(SortField::DateEdited, SortDirection::Ascending);
        list.setSearchFieldSearchTypeSearchQuery(SearchField::Title, SearchType::Advanced, "fjord");
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[0], entries[1] }, false);
        list.makeSearchFieldFirstResponder();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        KeyedArchive state;
        window->encodeRestorableState(state);
        QCOMPARE(state.keys().size(), 9);
        QCOMPARE(state.integer("selectedSortField"), 1);
        QCOMPARE(state.integer("selectedSortDirection"), 100);
        QCOMPARE(state.stringList("expandedFolderIdentifiers"), QStringList({ parent, child }));
        QCOMPARE(state.string("selectedFolderIdentifier"), child);
        QCOMPARE(state.integer("selectedSearchField"), 1);
        QCOMPARE(state.integer("selectedSearchType"), 101);
        QCOMPARE(state.string("searchQuery"), QString("fjord"));
        QCOMPARE(sorted(*state.stringList("selectedNoteIdentifiers")), sorted({ entries[0], entries[1] }));
        QCOMPARE(state.integer("firstResponder", -1), 1);
        window->close();

        auto restored = makeViewerWindow(m_delegate.get());
        restored->show();
        restored->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(restored.get()));
        restored->restoreState(*KeyedArchive::fromData(state.toData()));
        ListViewController &restoredList = *restored->listViewController();
        QCOMPARE(restoredList.selectedSortField(), SortField::DateEdited);
        QCOMPARE(restoredList.selectedSortDirection(), SortDirection::Ascending);
        QCOMPARE(restored->sourceViewController()->expandedFolderIdentifiers(), QStringList({ parent, child }));
        QCOMPARE(restored->selectedFolderIdentifier(), child);
        QCOMPARE(restoredList.selectedSearchField(), SearchField::Title);
        QCOMPARE(restoredList.selectedSearchType(), SearchType::Advanced);
        QCOMPARE(restoredList.searchQuery(), QString("fjord"));
        QCOMPARE(sorted(listed(restoredList)), sorted({ entries[0], entries[1] }));
        QCOMPARE(sorted(restored->selectedNoteIdentifiers()), sorted({ entries[0], entries[1] }));
        QCOMPARE(rightPane(*restored), restored->multipleSelectionViewController());
        QTRY_VERIFY(restoredList.isSearchFieldFirstResponder());
    }

    void stateThatCannotBeReadIsSkipped_data()
    {
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<bool>("sortKept");
        const QVariantMap full { { "selectedSortField", 0 }, { "selectedSortDirection", 100 },
            { "expandedFolderIdentifiers", QStringList { "Folder-deleted-long-ago" } }, { "selectedSearchField", 0 },
            { "selectedSearchType", 100 }, { "searchQuery", QString() }, { "firstResponder", 7 } };
        QVariantMap noDirection = full;
        noDirection.remove("selectedSortDirection");
        QVariantMap direction102 = full;
        direction102["selectedSortDirection"] = 102;
        QVariantMap fieldAsText = full;
        fieldAsText["selectedSortField"] = QString("0");
        QVariantMap emptySelection = full;
        emptySelection["selectedNoteIdentifiers"] = QStringList();
        QTest::newRow("sort field without direction") << noDirection << true;
        QTest::newRow("direction 102") << direction102 << true;
        QTest::newRow("sort field as text") << fieldAsText << true;
        QTest::newRow("empty entry selection") << emptySelection << false;
        QTest::newRow("nothing") << QVariantMap() << true;
    }

    // Keys that are missing, of another type or naming no case skip their step; a deleted journal
    // among the expanded ones, no selected journal and an empty entry selection change nothing.
    void stateThatCannotBeReadIsSkipped()
    {
        QFETCH(QVariantMap, state);
        QFETCH(bool, sortKept);
        const QString journal = addJournal("Skipped");
        const QString entry = addEntry(journal, "stays selected");
        auto window = makeViewerWindow(m_delegate.get());
        window->show();
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        QWidget *focused = QApplication::focusWidget();

        window->restoreState(KeyedArchive(state));
        ListViewController &list = *window->listViewController();
        QCOMPARE(list.selectedSortField() == SortField::DateAssigned, sortKept);
        QCOMPARE(list.selectedSortDirection() == SortDirection::Descending, sortKept);
        QCOMPARE(window->selectedFolderIdentifier(), journal);
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { entry });
        QCOMPARE(QApplication::focusWidget(), focused);
    }

private:
    std::unique_ptr<EditorWorld> m_world;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<Application> m_application;
};

QTEST_MAIN(tst_ViewerWindowPanes)
#include "tst_ViewerWindowPanes.moc"
