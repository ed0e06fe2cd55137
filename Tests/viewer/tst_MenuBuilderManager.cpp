// SPDX-License-Identifier: MIT
#include "store/HardcodedFolderIdentifiers.h"
#include "store/NoteManager.h"
#include "support/JournalLibrary.h"
#include "support/StoreFolders.h"
#include "viewer/MenuBuilderManager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QAbstractItemDelegate>
#include <QMenu>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// Submenus fill as they open: opens every one of them.
QMenu *opened(QMenu *menu)
{
    // Submenus are filled only when they are about to show, so emitting the signal makes the
    // builder fill this menu; the loop then recurses so every nested submenu is filled too.
    Q_EMIT menu->aboutToShow();
    for (QAction *item : menu->actions()) {
        if (item->menu())
            opened(item->menu());
    }
    // Returns the same menu so a call can be chained straight into reading its actions.
    return menu;
}

// The menu as lines: a submenu's lines follow its item, indented; "-" is a separator.
QStringList outline(const QMenu &menu, const QString &indent = QString())
{
    QStringList lines;
    for (QAction *item : menu.actions()) {
        if (item->isSeparator()) {
            lines << indent + QStringLiteral("-");
            continue;
        }
        // iconText is compared rather than text, so the lines hold titles as shown, without
        // mnemonic markers; an item with a submenu gets " >" appended.
        lines << indent + item->iconText() + (item->menu() ? QStringLiteral(" >") : QString());
        // The submenu is opened before it is read, since it holds no items until then; its lines
        // follow the item, two spaces deeper.
        if (item->menu())
            lines << outline(*opened(item->menu()), indent + QStringLiteral("  "));
    }
    return lines;
}

// Turns a combo box into lines, indenting two spaces per IndentationLevelRole level: "deep" at
// level 2 becomes "    deep".
QStringList flatOutline(const QComboBox &popUp)
{
    QStringList lines;
    for (int row = 0; row < popUp.count(); ++row) {
        const int level = popUp.itemData(row, MenuBuilderManager::IndentationLevelRole).toInt();
        lines << QString(level * 2, QLatin1Char(' ')) + popUp.itemText(row);
    }
    return lines;
}

// Opens the whole tree first so lazily filled submenus have items, then searches every descendant
// action, submenus included; returns the first title match or nullptr.
QAction *itemTitled(QMenu &menu, const QString &title)
{
    opened(&menu);
    for (QAction *item : menu.findChildren<QAction *>()) {
        if (item->iconText() == title)
            return item;
    }
    return nullptr;
}

}

class tst_MenuBuilderManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<JournalLibrary> m_library;
    // Folder name to the identifier the store gave it, filled once and read by every test.
    QHash<QString, QString> m_ids;

private Q_SLOTS:
    // Runs once, so the folder tree is shared by all the tests below and none may change it.
    void initTestCase()
    {
        m_library = std::make_unique<JournalLibrary>();
        QVERIFY(m_library->isOpen());
        NoteManager &store = m_library->store();
        // Made out of order, so that the menus' order is theirs and not the database's.
        for (const QString &name : { QStringLiteral("b"), QStringLiteral("R&D"), QStringLiteral("A"),
                 QStringLiteral("c") })
            m_ids[name] = TestSupport::addFolder(store, name);
        // Both are children of A; x2 is made before X1, yet the menus list X1 first, so the order
        // is a case-insensitive sort by name.
        m_ids[QStringLiteral("x2")] = TestSupport::addFolder(store, QStringLiteral("x2"), m_ids[QStringLiteral("A")]);
        m_ids[QStringLiteral("X1")] = TestSupport::addFolder(store, QStringLiteral("X1"), m_ids[QStringLiteral("A")]);
        m_ids[QStringLiteral("deep")]
            = TestSupport::addFolder(store, QStringLiteral("deep"), m_ids[QStringLiteral("X1")]);
        // A smart folder with a child of its own; neither appears in any expected menu below, so
        // both are left out of the menus.
        m_ids[QStringLiteral("Smart")]
            = TestSupport::addFolder(store, QStringLiteral("Smart"), std::nullopt, FolderType::Smart);
        m_ids[QStringLiteral("under smart")] = TestSupport::addFolder(
            store, QStringLiteral("under smart"), m_ids[QStringLiteral("Smart")]);
        // Every addFolder call must have returned an identifier, or later lookups would compare
        // against empty strings.
        for (const QString &id : std::as_const(m_ids))
            QVERIFY(!id.isEmpty());
    }

    void nestedMenuListsTheTreeWithParentsChoosable()
    {
        MenuBuilderManager builder(m_library->store());
        QMenu menu;
        // A stale item with its own submenu, which the build must clear away.
        menu.addAction(QStringLiteral("left over"))->setMenu(new QMenu(&menu));
        builder.buildNestedFolderMenu(menu);
        // A parent becomes a submenu that starts with the parent's own item and a separator, then
        // its children; Unfiled comes first and Trash last, and smart folders do not appear.
        const QStringList expected = {
            QStringLiteral("Unfiled"),
            QStringLiteral("A >"),
            QStringLiteral("  A"),
            QStringLiteral("  -"),
            QStringLiteral("  X1 >"),
            QStringLiteral("    X1"),
            QStringLiteral("    -"),
            QStringLiteral("    deep"),
            QStringLiteral("  x2"),
            QStringLiteral("b"),
            QStringLiteral("c"),
            QStringLiteral("R&D"),
            QStringLiteral("Trash"),
        };
        QCOMPARE(outline(menu), expected);
        // Building again replaces everything, submenus included.
        builder.buildNestedFolderMenu(menu);
        QCOMPARE(outline(menu), expected);
        // Two submenus remain, A's and X1's: the stale one is gone and rebuilding added no
        // duplicates.
        QCOMPARE(menu.findChildren<QMenu *>().size(), 2);
        // Emptied and built again (as after a change), the submenus are used again, filled afresh.
        MenuBuilderManager::removeAllItems(menu);
        QVERIFY(menu.actions().isEmpty());
        builder.buildNestedFolderMenu(menu);
        QCOMPARE(outline(menu), expected);
        QCOMPARE(menu.findChildren<QMenu *>().size(), 2);

        QAction *unfiled = menu.actions().first();
        // The built-in entry carries the fixed Unfiled identifier as its data, and has an icon.
        QCOMPARE(unfiled->data().toString(), HardcodedFolderIdentifiers::unfiled());
        QVERIFY(!unfiled->icon().isNull());
        // The first item inside A's submenu carries A's identifier, so choosing it picks the
        // parent.
        QCOMPARE(opened(menu.actions().at(1)->menu())->actions().first()->data().toString(), m_ids[QStringLiteral("A")]);
    }

    void nestedItemsRunTheActionWithTheirJournal()
    {
        MenuBuilderManager builder(m_library->store());
        QMenu move;
        QMenu copy;
        QObject target;
        QStringList moved;
        QStringList copied;
        // Two menus built in one call, each with its own target and callback receiving the chosen
        // identifier.
        builder.buildNestedFolderMenus({
            { &move, &target, [&moved](const QString &id) { moved << id; } },
            { &copy, &target, [&copied](const QString &id) { copied << id; } },
        });
        itemTitled(move, QStringLiteral("deep"))->trigger();
        // The parent's own item in its submenu; the item that opens the submenu stays inert.
        opened(move.actions().at(1)->menu())->actions().first()->trigger();
        itemTitled(copy, QStringLiteral("R&D"))->trigger();
        // Only the leaf item and the parent's own item reached the move callback, in trigger
        // order.
        QCOMPARE(moved, QStringList({ m_ids[QStringLiteral("deep")], m_ids[QStringLiteral("A")] }));
        QCOMPARE(copied, QStringList { m_ids[QStringLiteral("R&D")] });

        // A target without an action, or an action without a target, gives inert items.
        QMenu inert;
        // The second build replaces the first, so the menu ends up with a callback but no target.
        builder.buildNestedFolderMenu(inert, &target);
        builder.buildNestedFolderMenu(inert, nullptr, [&moved](const QString &id) { moved << id; });
        itemTitled(inert, QStringLiteral("b"))->trigger();
        // Still two: neither inert build made its items call back.
        QCOMPARE(moved.size(), 2);
    }

    void flatMenuIndentsByDepth()
    {
        MenuBuilderManager builder(m_library->store());
        QComboBox popUp;
        // A stale row that the build must replace.
        popUp.addItem(QStringLiteral("left over"));
        builder.buildIndentedFolderMenu(popUp);
        // The flat list has no separators and no repeated parent rows; depth is carried only by
        // the indentation level.
        const QStringList expected = {
            QStringLiteral("Unfiled"),
            QStringLiteral("A"),
            QStringLiteral("  X1"),
            QStringLiteral("    deep"),
            QStringLiteral("  x2"),
            QStringLiteral("b"),
            QStringLiteral("c"),
            QStringLiteral("R&D"),
            QStringLiteral("Trash"),
        };
        QCOMPARE(flatOutline(popUp), expected);
        // Row 3 is "deep", and its default-role data is the folder's identifier.
        QCOMPARE(popUp.itemData(3).toString(), m_ids[QStringLiteral("deep")]);

        MenuBuilderManager::selectFolderItem(popUp, m_ids[QStringLiteral("X1")]);
        QCOMPARE(popUp.currentIndex(), 2);
        // An identifier not in the list falls back to row 0, Unfiled.
        MenuBuilderManager::selectFolderItem(popUp, QStringLiteral("Folder-gone"));
        QCOMPARE(popUp.currentIndex(), 0);

        // The open list shows the levels: a deeper item is wider.
        QAbstractItemDelegate *delegate = popUp.itemDelegate();
        QStyleOptionViewItem option;
        option.initFrom(popUp.view());
        // Row 6 is "c" at level 0 and row 3 is "deep" at level 2, so the delegate must widen rows
        // by depth.
        const QSize top = delegate->sizeHint(option, popUp.model()->index(6, 0));
        const QSize deep = delegate->sizeHint(option, popUp.model()->index(3, 0));
        QVERIFY(deep.width() > top.width());
    }

    void aLibraryWithOnlyTheBuiltInJournals()
    {
        // A separate library with no folders added, so the shared tree is untouched.
        JournalLibrary plain;
        MenuBuilderManager builder(plain.store());
        QMenu menu;
        QComboBox popUp;
        builder.buildNestedFolderMenu(menu);
        builder.buildIndentedFolderMenu(popUp);
        QCOMPARE(outline(menu), QStringList({ QStringLiteral("Unfiled"), QStringLiteral("Trash") }));
        QCOMPARE(flatOutline(popUp), QStringList({ QStringLiteral("Unfiled"), QStringLiteral("Trash") }));

        // A menu built before follows a change of the tree.
        const QString fresh = TestSupport::addFolder(plain.store(), QStringLiteral("fresh"));
        builder.buildNestedFolderMenu(menu);
        QCOMPARE(outline(menu),
            QStringList({ QStringLiteral("Unfiled"), QStringLiteral("fresh"), QStringLiteral("Trash") }));
        TestSupport::addFolder(plain.store(), QStringLiteral("inside"), fresh);
        builder.buildNestedFolderMenu(menu);
        // Six lines: Unfiled, "fresh >", "  fresh", "  -", "  inside" and Trash.
        QCOMPARE(outline(menu).size(), 6);
    }

    void aClosedLibraryGivesEmptyMenus()
    {
        // A default-constructed store that was never opened.
        NoteManager closed;
        MenuBuilderManager builder(closed);
        QMenu menu;
        menu.addAction(QStringLiteral("left over"));
        QComboBox popUp;
        popUp.addItem(QStringLiteral("left over"));
        builder.buildNestedFolderMenu(menu);
        builder.buildIndentedFolderMenu(popUp);
        // Both are emptied, built-in entries included, and the stale items go too.
        QVERIFY(menu.actions().isEmpty());
        QCOMPARE(popUp.count(), 0);
    }
};

QTEST_MAIN(tst_MenuBuilderManager)
#include "tst_MenuBuilderManager.moc"
