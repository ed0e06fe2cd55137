// SPDX-License-Identifier: MIT
// The entry list of a viewer window used by keys alone, on a real X server with a window manager:
// what has the focus is read from the accessibility tree, the focused row from the pixels.
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "platform/text/RichText.h"
#include "shell/AppDelegate.h"
#include "support/KeyboardFocus.h"
#include "support/ProgramRun.h"
#include "support/StoreFolders.h"
#include "support/XvfbDesktop.h"
#include "viewer/WindowController.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

using TestSupport::focusedAccessible;
using TestSupport::focusedAccessibleName;
using TestSupport::pressKey;

namespace {

const QString Password = QStringLiteral("secret1");

// Generous: the window manager answers in its own time on a busy machine.
constexpr int Patience = 60000;

// Qt keeps a view's accessible rows in step with its model only while a screen reader listens: here
// they are made anew before each look, as the model's changes would have them made.
void refreshAccessibleRows(QAbstractItemView *view)
{
    QAccessibleTableModelChangeEvent reset(view, QAccessibleTableModelChangeEvent::ModelReset);
    if (QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view); table && table->tableInterface())
        table->tableInterface()->modelChange(&reset);
}

// What a screen reader is told has the focus in the viewer window.
QString focusName(QWidget *window, QAbstractItemView *table)
{
    refreshAccessibleRows(table);
    return focusedAccessibleName(window);
}

// Presses the key until the accessibility tree says that the control is focused; false after
// a dozen presses.
bool pressUntilFocused(Qt::Key key, QWidget *root, QAbstractItemView *control)
{
    for (int press = 0; press < 12; ++press) {
        refreshAccessibleRows(control);
        if (QAccessibleInterface *focused = focusedAccessible(root);
            focused && (focused->object() == control || (focused->parent() && focused->parent()->object() == control)))
            return true;
        pressKey(key);
    }
    return false;
}

}

class tst_ListKeyboard : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_data;
    std::unique_ptr<TestSupport::ProgramRun<>> m_run;
    WindowController *m_viewer = nullptr;

    ListViewController &list() const { return *m_viewer->listViewController(); }

    // A journal of its own with entries of these texts, shown in the viewer with nothing selected;
    // their identifiers in the list's order.
    QStringList showJournal(const QStringList &texts)
    {
        NoteManager &store = m_run->store;
        const QString journal
            = TestSupport::addFolder(store, QStringLiteral("Journal %1").arg(QTest::currentTestFunction()));
        for (const QString &text : texts) {
            QTextDocument document(text);
            TestSupport::addEntry(store, journal, text, RichText::rtfdData(document).value_or(QByteArray()));
        }
        m_viewer->selectFolderWithIdentifier(journal);
        QStringList listed;
        for (const InterfaceNotePointer &row : list().arrangedObjects()) {
            if (!row->isGroupRow())
                listed << row->identifier();
        }
        return listed;
    }

    // What a screen reader reads for the listed entry.
    QString rowName(const QString &identifier) const
    {
        refreshAccessibleRows(list().tableView());
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list().tableView());
        const QList<InterfaceNotePointer> rows = list().arrangedObjects();
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row)->identifier() == identifier)
                return table->child(row)->text(QAccessible::Name);
        }
        return {};
    }

    QRect rowRect(const QString &identifier) const
    {
        const QList<InterfaceNotePointer> rows = list().arrangedObjects();
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row)->identifier() == identifier)
                return list().tableView()->visualRect(list().arrayController().index(row));
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        LARKWAY_VERIFY_XVFB_DESKTOP();
        QVERIFY(TestSupport::prepareProgramWithLibrary(m_data, Password));
        m_run = std::make_unique<TestSupport::ProgramRun<>>();
        QCOMPARE(m_run->delegate.windowControllers().size(), 1);
        m_viewer = m_run->delegate.windowControllers().first();
        m_viewer->show();
        QVERIFY(QTest::qWaitForWindowActive(m_viewer, Patience));
    }

    void cleanupTestCase()
    {
        for (NoteWindowController *window : m_run->delegate.noteWindowControllers())
            window->close();
        m_run.reset();
    }

    void init() { TestSupport::activate(m_viewer); }

    // The list takes the focus with nothing selected: its first entry shows the focus, and screen
    // readers are told it has it. Down and Up select one entry at a time, Return opens the selected
    // entry in a window of its own.
    void rowsByKeys()
    {
        const QStringList listed
            = showJournal({ "Apples in the orchard.", "Bananas at the market.", "Cherries from the tree." });
        QCOMPARE(listed.size(), 3);
        QCOMPARE(list().numberOfSelectedNotes(), 0);
        QListView *table = list().tableView();

        // From the search field, Tab goes on to the list.
        pressKey(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(list().isSearchFieldFirstResponder());
        QCoreApplication::processEvents();
        const QImage unfocused = table->viewport()->grab().toImage();
        QVERIFY(pressUntilFocused(Qt::Key_Tab, m_viewer, table));
        QVERIFY(list().isListViewFirstResponder());
        QCOMPARE(focusName(m_viewer, list().tableView()), rowName(listed.at(0)));
        QCoreApplication::processEvents();
        const QRect ring = TestSupport::differingArea(unfocused, table->viewport()->grab().toImage());
        QVERIFY2(!ring.isEmpty(), "the focused row is not drawn");
        QVERIFY2(rowRect(listed.at(0)).contains(ring),
            qPrintable(QStringLiteral("ring at %1,%2 %3x%4")
                           .arg(ring.x())
                           .arg(ring.y())
                           .arg(ring.width())
                           .arg(ring.height())));
        QCOMPARE(list().numberOfSelectedNotes(), 0);

        pressKey(Qt::Key_Down);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(0, 1));
        pressKey(Qt::Key_Down);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(1, 1));
        QCOMPARE(focusName(m_viewer, list().tableView()), rowName(listed.at(1)));
        pressKey(Qt::Key_Up);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(0, 1));

        pressKey(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->delegate.noteWindowControllers().size(), 1, Patience);
        NoteWindowController *window = m_run->delegate.noteWindowControllers().first();
        QCOMPARE(window->representedNoteIdentifier(), listed.at(0));
        window->close();
    }

    // The View menu shows find with its key, enabled when the menu opens.
    void findIsInTheViewMenu()
    {
        QMenu *view = nullptr;
        for (QAction *item : m_viewer->menuBar()->actions()) {
            if (item->menu() && item->text().remove(QLatin1Char('&')) == QLatin1String("View"))
                view = item->menu();
        }
        QVERIFY(view);
        QAction *find = nullptr;
        for (QAction *item : view->actions()) {
            if (item->shortcut() == QKeySequence(QKeySequence::Find))
                find = item;
        }
        QVERIFY(find);
        QCOMPARE(find->text(), QStringLiteral("Find"));
        Q_EMIT view->aboutToShow();
        QVERIFY(find->isEnabled());
        Q_EMIT view->aboutToHide();
    }

    // Delete on the selected entry moves it to the Trash: the entry after it takes the selection, and
    // the arrow keys go on from there.
    void deleteByKeys()
    {
        const QStringList listed = showJournal({ "Mangoes at the market.", "Nectarines from the tree.",
            "Oranges from the grove.", "Pears from the orchard." });
        QVERIFY(pressUntilFocused(Qt::Key_Tab, m_viewer, list().tableView()));
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(1, 1));

        Alert::Script script;
        script.answer(Alert::FirstButton);
        pressKey(Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(script.pendingAnswers(), 0, Patience);
        QCOMPARE(script.records().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(list().selectedNoteIdentifiers(), listed.mid(2, 1), Patience);
        QVERIFY(list().isListViewFirstResponder());
        QCOMPARE(focusName(m_viewer, list().tableView()), rowName(listed.at(2)));
        pressKey(Qt::Key_Down);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(3, 1));
    }

    // Ctrl+F goes to the search field. Down or Return there go to the list: to the first result,
    // selected, while words are searched for; with no words, to the list as it was, its selection kept
    // and the arrow keys going on from it.
    void fromTheSearchFieldToTheList_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("key");
        QTest::newRow("empty, Down") << QString() << int(Qt::Key_Down);
        QTest::newRow("empty, Return") << QString() << int(Qt::Key_Return);
        QTest::newRow("blank, Down") << QStringLiteral("   ") << int(Qt::Key_Down);
        QTest::newRow("blank, Return") << QStringLiteral("   ") << int(Qt::Key_Return);
        QTest::newRow("search, Down") << QStringLiteral("market") << int(Qt::Key_Down);
        QTest::newRow("search, Return") << QStringLiteral("market") << int(Qt::Key_Return);
    }
    void fromTheSearchFieldToTheList()
    {
        QFETCH(QString, query);
        QFETCH(int, key);
        const QStringList listed
            = showJournal({ "Figs at the market.", "Grapes from the vine.", "Dates at the market." });
        list().makeListViewFirstResponder();
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(1, 1));
        pressKey(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(focusName(m_viewer, list().tableView()), QStringLiteral("Search"));
        QTest::keyClicks(QApplication::focusWidget(), query);
        QStringList results;
        for (const InterfaceNotePointer &row : list().arrangedObjects()) {
            if (!row->isGroupRow())
                results << row->identifier();
        }

        pressKey(Qt::Key(key));
        QVERIFY(list().isListViewFirstResponder());
        QCOMPARE(list().searchQuery(), query);
        if (query.trimmed().isEmpty()) {
            QCOMPARE(results, listed);
            QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(1, 1));
            QCOMPARE(focusName(m_viewer, list().tableView()), rowName(listed.at(1)));
            pressKey(Qt::Key_Down);
            QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(2, 1));
        } else {
            QCOMPARE(results.size(), 2);
            QCOMPARE(list().selectedNoteIdentifiers(), results.mid(0, 1));
            QCOMPARE(focusName(m_viewer, list().tableView()), rowName(results.at(0)));
        }
    }

    // Escape in the search field clears the search, and the entry selected before it is selected
    // again; the arrow keys go on from it.
    void escapeClearsTheSearch()
    {
        const QStringList listed
            = showJournal({ "Kiwis at the market.", "Lemons from the tree.", "Limes from the tree." });
        list().makeListViewFirstResponder();
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(1, 1));

        pressKey(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(list().isSearchFieldFirstResponder());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("market"));
        QCOMPARE(list().numberOfSelectedNotes(), 0);

        pressKey(Qt::Key_Escape);
        QCOMPARE(list().searchQuery(), QString());
        QCOMPARE(list().searchTextField()->text(), QString());
        QCOMPARE(list().arrangedObjects().size() - list().groupRowCount(), 3);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(1, 1));
        QVERIFY(list().isSearchFieldFirstResponder());

        QVERIFY(pressUntilFocused(Qt::Key_Tab, m_viewer, list().tableView()));
        pressKey(Qt::Key_Down);
        QCOMPARE(list().selectedNoteIdentifiers(), listed.mid(2, 1));
    }
};

LARKWAY_XVFB_TEST_MAIN(tst_ListKeyboard)

#include "tst_ListKeyboard.moc"
