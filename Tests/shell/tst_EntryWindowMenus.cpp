// SPDX-License-Identifier: MIT
// An entry window's own Entry menu on a real X server with a window manager: Move To and Copy To act
// on its entry.
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/text/RichText.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "support/KeyboardFocus.h"
#include "support/ProgramRun.h"
#include "support/StoreFolders.h"
#include "support/XvfbDesktop.h"
#include "viewer/WindowController.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using TestSupport::chooseWithKeys;

namespace {

const QString Password = QStringLiteral("secret1");

// Generous: the window manager answers in its own time on a busy machine.
constexpr int Patience = 60000;

// An entry with real RTFD, so that an entry window can show its text.
QString addTextEntry(NoteManager &store, const QString &journal, const QString &text)
{
    QTextDocument document(text);
    return TestSupport::addEntry(store, journal, text, RichText::rtfdData(document).value_or(QByteArray()));
}

QMenu *menuOf(QMainWindow &window, const QString &title)
{
    for (QAction *item : window.menuBar()->actions()) {
        if (item->menu() && item->text().remove(QLatin1Char('&')) == title)
            return item->menu();
    }
    return nullptr;
}

// The menu opens under the mouse, as a click on its title in the window's menu bar opens it.
QMenu *clickOpen(QMainWindow &window, const QString &title)
{
    QMenu *menu = menuOf(window, title);
    if (!menu)
        return nullptr;
    QMenuBar *bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    return QApplication::activePopupWidget() == menu ? menu : nullptr;
}

QStringList titles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *item : menu->actions())
        titles << item->text();
    return titles;
}

}

class tst_EntryWindowMenus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        LARKWAY_VERIFY_XVFB_DESKTOP();
        QVERIFY(TestSupport::prepareProgramWithLibrary(m_data, Password));
    }

    // Double-click an entry, open that window's Entry menu: Move To and Copy To are enabled, list the
    // journals and act on the window's entry. They do so also while the viewer was the last window
    // activated, when the menu opens ahead of the window manager's activation of the entry window;
    // the viewer's selected entry stays where it is.
    void moveAndCopyFromTheEntryWindowsMenu()
    {
        TestSupport::ProgramRun<> run;
        const QString unfiled = *run.store.journals().unfiledFolderIdentifier();
        const QString moved = TestSupport::addFolder(run.store, QStringLiteral("Moved Here"));
        const QString copied = TestSupport::addFolder(run.store, QStringLiteral("Copied Here"));
        const QString opened = addTextEntry(run.store, unfiled, QStringLiteral("Opened in a window."));
        const QString other = addTextEntry(run.store, unfiled, QStringLiteral("Selected in the viewer."));
        WindowController *viewer = TestSupport::showViewerOnEntry(run.delegate, unfiled, opened, Patience);
        QVERIFY(viewer);
        ListViewController &list = *viewer->listViewController();
        QListView *table = list.tableView();
        const QModelIndex row = table->selectionModel()->selectedIndexes().value(0);
        QVERIFY(row.isValid());
        // What a double-click on the row reports.
        Q_EMIT table->doubleClicked(row);
        QTRY_COMPARE_WITH_TIMEOUT(run.delegate.noteWindowControllers().size(), 1, Patience);
        NoteWindowController *window = run.delegate.noteWindowControllers().first();
        QVERIFY(QTest::qWaitForWindowActive(window, Patience));
        QCOMPARE(window->representedNoteIdentifier(), opened);

        QMenu *entryMenu = clickOpen(*window, QStringLiteral("Entry"));
        QVERIFY(entryMenu);
        auto *moveTo = window->findChild<QMenu *>(QStringLiteral("moveToMenu"));
        auto *copyTo = window->findChild<QMenu *>(QStringLiteral("copyToMenu"));
        QVERIFY(moveTo->menuAction()->isEnabled());
        QVERIFY(copyTo->menuAction()->isEnabled());
        QVERIFY(chooseWithKeys(entryMenu, QStringLiteral("Move To"), Qt::Key_Right));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), moveTo, Patience);
        QVERIFY(titles(moveTo).contains(QStringLiteral("Moved Here")));
        QVERIFY(chooseWithKeys(moveTo, QStringLiteral("Moved Here"), Qt::Key_Return));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), Patience);
        QCOMPARE(window->noteViewController()->currentFolderIdentifier(), moved);

        // The viewer comes to the front with another entry selected; the entry window's menu opens
        // before its window is activated again.
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ other }, true);
        TestSupport::activate(viewer);
        entryMenu = clickOpen(*window, QStringLiteral("Entry"));
        QVERIFY(entryMenu);
        QVERIFY(copyTo->menuAction()->isEnabled());
        QVERIFY(chooseWithKeys(entryMenu, QStringLiteral("Copy To"), Qt::Key_Right));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), copyTo, Patience);
        QVERIFY(chooseWithKeys(copyTo, QStringLiteral("Copied Here"), Qt::Key_Return));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), Patience);
        const QStringList copies = run.store.journals().noteIdentifiers(copied).value();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(run.store.entries().note(copies.first())->searchable, QStringLiteral("Opened in a window."));
        QCOMPARE(run.store.entries().note(opened)->folderIdentifier, moved);
        QCOMPARE(run.store.entries().note(other)->folderIdentifier, unfiled);
        window->close();
    }

private:
    QTemporaryDir m_data;
};

LARKWAY_XVFB_TEST_MAIN(tst_EntryWindowMenus)

#include "tst_EntryWindowMenus.moc"
