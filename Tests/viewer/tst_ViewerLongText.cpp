// SPDX-License-Identifier: MIT
// A long text in the viewer window, from its import to its deletion: the window's thread never reads
// or lays it out whole in one step, and takes the user's input throughout.
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "list/InterfaceNote.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/SplitViewItem.h"
#include "shared/EntryText.h"
#include "shared/StartOfDay.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "store/NoteManagerNotifications.h"
#include "support/EditorFixture.h"
#include "support/HostileFiles.h"
#include "support/KeyboardFocus.h"
#include "support/StoreFolders.h"
#include "support/ThreadCpuTime.h"
#include "support/TimerTurns.h"
#include "viewer/LongStoreJob.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/ProgressViewController.h"
#include "viewer/SourceViewController.h"
#include "viewer/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

const QString Trash = HardcodedFolderIdentifiers::trash();
const QDateTime TheDay(QDate(2024, 3, 5), QTime(11, 0), Qt::UTC);

InterfaceNotePointer rowOf(const ListViewController &list, const QString &identifier)
{
    for (const InterfaceNotePointer &row : list.arrangedObjects()) {
        if (row->identifier() == identifier)
            return row;
    }
    return nullptr;
}

}

class tst_ViewerLongText : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorWorld> m_world;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<Application> m_application;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::shared().freeze(TheDay);
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
        m_delegate = std::make_unique<AppDelegate>(&m_world->store);
        m_application = std::make_unique<Application>(m_delegate.get());
    }

    void cleanupTestCase()
    {
        m_application.reset();
        m_delegate.reset();
        m_world.reset();
        Clock::shared().unfreeze();
    }

    // The store's word of the imported entry costs the window next to nothing: the entry's row (with
    // all of its search text) and its day's mark come from reads on workers. Chosen in the list, its
    // text is read and laid out the same way, while Delete in the list asks its question and takes
    // the answer, the View menu hides and shows the journal list, and Return opens the entry in a
    // window of its own.
    void aLongTextLeavesTheWindowLiveFromImportToDeletion()
    {
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("diary.txt"));
        QVERIFY(HostileFiles::write(QStringLiteral("text-8m.txt"), path));
        const QString journal = addFolder(m_world->store, QStringLiteral("Long texts"));
        // The thread's time from the first to the last observer of the new entry: the window's.
        NotificationCenter &center = NotificationCenter::defaultCenter();
        QObject first;
        QObject last;
        qint64 told = 0;
        qint64 handled = -1;
        center.addObserver(&first, NoteManagerNotifications::notesAdded(), [&](const Notification &) {
            told = threadCpuNs();
        });
        WindowController *window = m_delegate->makeWindowController();
        center.addObserver(&last, NoteManagerNotifications::notesAdded(), [&](const Notification &) {
            handled = threadCpuNs() - told;
        });
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->selectFolderWithIdentifier(journal);
        ListViewController &list = *window->listViewController();
        SourceViewController &sidebar = *window->sourceViewController();
        NoteViewController &editor = *window->noteViewController();

        Alert::Script alerts;
        window->importFiles({ path });
        QVERIFY(alerts.records().isEmpty());
        const QString entry = m_world->store.journals().noteIdentifiers(journal).value().value(0);
        QVERIFY(!entry.isEmpty());
        QVERIFY2(handled >= 0 && handled < TimerTurns::windowStepLimitNs / 10,
            qPrintable(QStringLiteral("%1 ms").arg(handled / 1e6)));
        QVERIFY(turnEventLoopUntil([&] { return rowOf(list, entry) != nullptr; }));
        QCOMPARE(rowOf(list, entry)->searchable().size(), searchableCharacterLimit);
        QTRY_VERIFY(
            sidebar.miniCalendarViewNoteStatusForDate(sidebar.miniCalendarView(), startOfDay(TheDay)).hasNotes);

        // The import's sheet closes a moment after the import.
        Clock::shared().advance(qint64(LongStoreJob::DismissalDelay * 1000));
        QTRY_VERIFY(window->findChildren<ProgressViewController *>().isEmpty());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        list.makeListViewFirstResponder();
        QTRY_VERIFY(list.isListViewFirstResponder());
        std::optional<TimerTurns> turns;
        // The window's layout and paint before are not the text's.
        turns.emplace();
        QTRY_VERIFY(turns->count() >= 3);
        turns.emplace();
        // The steps in which a view takes the text, up to its first paint of it, are measured apart: a
        // failure tells them from the others.
        turns->setAsideTextTaking(editor.contentTextView());
        // Delete while the text loads asks at once; cancelled, it leaves the entry.
        alerts.answer(Alert::SecondButton);
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, true);
        QCOMPARE(editor.representedNoteIdentifier(), entry);
        QVERIFY(editor.isLoadingText());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(alerts.pendingAnswers(), 0);
        QVERIFY(editor.isLoadingText());
        // The menus work meanwhile: the journal list hidden from the View menu and shown again.
        const SplitViewItem *journals = window->sourceSplitViewItem();
        QVERIFY(journals);
        for (const QString &item : { QStringLiteral("Hide Journal List"), QStringLiteral("Show Journal List") }) {
            const bool collapsed = journals->isCollapsed();
            pressKey(Qt::Key_V, Qt::AltModifier);
            auto *viewMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(viewMenu);
            QVERIFY(chooseWithKeys(viewMenu, item, Qt::Key_Return));
            QVERIFY(turnEventLoopUntil([&] { return !QApplication::activePopupWidget(); }));
            QCOMPARE(journals->isCollapsed(), !collapsed);
        }
        QVERIFY(editor.isLoadingText());
        // Return opens the entry in a window of its own.
        QTRY_VERIFY(list.isListViewFirstResponder());
        pressKey(Qt::Key_Return);
        QCOMPARE(m_delegate->noteWindowControllers().size(), 1);
        NoteWindowController *own = m_delegate->noteWindowControllers().first();
        QCOMPARE(own->noteViewController()->representedNoteIdentifier(), entry);
        turns->setAsideTextTaking(own->noteViewController()->contentTextView());
        QVERIFY(editor.isLoadingText());
        // Both views show the text, laid out whole.
        const auto laidOut = [](NoteViewController &viewer) {
            return !viewer.isLoadingText() && !viewer.contentTextView()->isLayingOutInSteps();
        };
        QVERIFY(turnEventLoopUntil([&] { return laidOut(editor) && laidOut(*own->noteViewController()); }));
        // The last step ends at the next turn.
        const int turned = turns->count();
        QTRY_VERIFY(turns->count() > turned);
        const qint64 longest = turns->longestStepNs();
        const qint64 taken = turns->longestSetAsideNs();
        turns.reset();
        QVERIFY2(longest < TimerTurns::windowStepLimitNs, qPrintable(QStringLiteral("a step of %1 ms").arg(longest / 1e6)));
        QVERIFY2(taken > 0 && taken < TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("the text taken in %1 ms").arg(taken / 1e6)));
        QCOMPARE(editor.contentTextView()->document()->characterCount(), QFileInfo(path).size() + 1);
        QCOMPARE(own->noteViewController()->contentTextView()->document()->characterCount(),
            QFileInfo(path).size() + 1);
        QVERIFY(own->close());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        list.makeListViewFirstResponder();
        QTRY_VERIFY(list.isListViewFirstResponder());

        alerts.answer(Alert::FirstButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTRY_VERIFY(!rowOf(list, entry));
        std::optional<Note> moved;
        QVERIFY(m_world->store.entries().readNote(entry, moved, EntryReads::NoteFields::Journal) && moved);
        QCOMPARE(moved->folderIdentifier, Trash);
        QCOMPARE(alerts.records().size(), 2);
        QVERIFY(window->close());
    }
};

QTEST_MAIN(tst_ViewerLongText)
#include "tst_ViewerLongText.moc"
