// SPDX-License-Identifier: MIT
#include "list/ListTypes.h"
#include "list/ListViewController.h"
#include "platform/KeyedArchive.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "support/JournalLibrary.h"
#include "support/QuietSidebarHost.h"
#include "support/StoreFolders.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"
#include "viewer/SourceViewControllerDelegate.h"

#include <QDrag>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Fixed identifiers of the special journals, which need no store lookup.
const QString All = HardcodedFolderIdentifiers::all();
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
// Format under which journal identifiers travel in a drag.
const QString JournalType = SourceViewController::SourceViewUTI::folderIdentifier;

// The window's side: entries dropped on a journal are moved by the entry list, when there is one.
class Host : public TestSupport::QuietSidebarHost
{
public:
    // One "ids -> folder" line per move request, in call order.
    QStringList moves;
    ListViewController *list = nullptr;
    void sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(
        SourceViewController *, const QStringList &notes, const QString &folder) override
    {
        moves << notes.join(QLatin1Char(',')) + QStringLiteral(" -> ") + folder;
        // With no list attached the request is only recorded, so a drop can succeed without
        // anything moving.
        if (list)
            list->moveNotesWithIdentifiersToDestinationFolderIdentifier(notes, folder);
    }
};

// Wraps the data in mime data under the single given format.
std::unique_ptr<QMimeData> payload(const QString &type, const QByteArray &data)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(type, data);
    return mime;
}

}

class tst_SourceDragAndDrop : public QObject
{
    Q_OBJECT

    std::unique_ptr<JournalLibrary> m_library;
    // The sidebar is its own top-level widget here, with no enclosing window.
    std::unique_ptr<SourceViewController> m_sidebar;
    Host m_host;
    // A > A1 > A1x, B, the smart journal S, and the names of the special journals.
    QMap<QString, QString> m_ids;

    QString addFolder(const QString &name, const std::optional<QString> &parent, FolderType type = FolderType::Regular)
    {
        return TestSupport::addFolder(m_library->store(), name, parent, type);
    }

    // Unknown names pass through as identifiers, so special identifiers and "Folder-gone" can be
    // used directly.
    QString id(const QString &name) const { return m_ids.value(name, name); }
    // Null when the sidebar's model holds no journal with that identifier.
    const Folder *folder(const QString &name) const { return m_sidebar->outlineModel()->heldFolder(id(name)); }
    QModelIndex indexOf(const QString &name) const { return m_sidebar->outlineModel()->indexOfFolder(id(name)); }
    QWidget *viewport() const { return m_sidebar->outlineView()->viewport(); }

    // Row centre in viewport coordinates, where a drop lands on the row itself rather than between
    // rows.
    QPoint centreOf(const QString &name) const
    {
        return m_sidebar->outlineView()->visualRect(indexOf(name)).center();
    }

    // Drags the payload over the viewport point and drops it there: whether the move was offered
    // and whether the drop was taken.
    std::pair<bool, bool> dragAndDrop(const QMimeData &data, const QPoint &at)
    {
        // Synthetic enter, move and drop events are sent straight to the viewport. Enter must come
        // first for the view to take the move.
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        // A move counts as offered only when accepted with the move action; accepting some other
        // action does not count.
        const bool offered = move.isAccepted() && move.dropAction() == Qt::MoveAction;
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &drop);
        return { offered, drop.isAccepted() };
    }

private Q_SLOTS:
    // One library for the whole run: the rules change nothing, and the two tests that drop come last.
    void initTestCase()
    {
        // Qt runs test slots in declaration order, so later tests see the journals as earlier ones
        // left them.
        m_library = std::make_unique<JournalLibrary>();
        QVERIFY(m_library->isOpen());
        m_ids.clear();
        m_ids["All"] = All;
        m_ids["Unfiled"] = Unfiled;
        m_ids["Trash"] = Trash;
        m_ids["A"] = addFolder("A", std::nullopt);
        m_ids["A1"] = addFolder("A1", m_ids["A"]);
        m_ids["A1x"] = addFolder("A1x", m_ids["A1"]);
        m_ids["B"] = addFolder("B", std::nullopt);
        m_ids["S"] = addFolder("S", std::nullopt, FolderType::Smart);
        m_host = Host();
        m_sidebar = std::make_unique<SourceViewController>(m_library->store());
        m_sidebar->setDelegate(&m_host);
        m_sidebar->resize(240, 600);
        m_sidebar->show();
        // Expanded so A1 and A1x have visible rows to aim at.
        m_sidebar->outlineView()->expandAll();
    }

    void cleanupTestCase()
    {
        // The sidebar reads the store, so it is destroyed before the library.
        m_sidebar.reset();
        m_library.reset();
    }

    // Which journal drags are offered: never onto itself or below itself, never onto or of a
    // special journal, only onto a row; identifiers of no journal are passed over.
    void journalDropRules_data()
    {
        QTest::addColumn<QStringList>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("childIndex");
        QTest::addColumn<bool>("offered");
        // childIndex -1 means onto the target row, and 0 means between rows. An empty target means
        // no row, the tree's root.
        QTest::newRow("subjournal onto another journal") << QStringList { "A1" } << "B" << -1 << true;
        QTest::newRow("onto its parent") << QStringList { "A1x" } << "A1" << -1 << true;
        QTest::newRow("onto itself") << QStringList { "A" } << "A" << -1 << false;
        QTest::newRow("onto its child") << QStringList { "A" } << "A1" << -1 << false;
        QTest::newRow("onto a deeper descendant") << QStringList { "A" } << "A1x" << -1 << false;
        // One bad journal among several refuses the whole drag.
        QTest::newRow("one of several onto itself") << QStringList { "B", "A1" } << "A1x" << -1 << false;
        QTest::newRow("onto All Journals") << QStringList { "B" } << "All" << -1 << false;
        QTest::newRow("onto Unfiled") << QStringList { "B" } << "Unfiled" << -1 << false;
        QTest::newRow("onto a smart journal") << QStringList { "B" } << "S" << -1 << false;
        QTest::newRow("onto the Trash") << QStringList { "B" } << "Trash" << -1 << false;
        QTest::newRow("All Journals dragged") << QStringList { "All" } << "B" << -1 << false;
        QTest::newRow("Unfiled dragged") << QStringList { "Unfiled" } << "B" << -1 << false;
        QTest::newRow("Trash dragged") << QStringList { "Trash" } << "B" << -1 << false;
        QTest::newRow("smart journal dragged") << QStringList { "S" } << "B" << -1 << false;
        QTest::newRow("between rows") << QStringList { "B" } << "A" << 0 << false;
        QTest::newRow("on no row") << QStringList { "B" } << QString() << -1 << false;
        // Dropping on no row moves a subjournal to the top level; an already top-level journal has
        // nowhere to go.
        QTest::newRow("subjournal on no row") << QStringList { "A1" } << QString() << -1 << true;
        QTest::newRow("subjournal onto All Journals") << QStringList { "A1x" } << "All" << -1 << true;
        QTest::newRow("top-level with a subjournal on no row") << QStringList { "B", "A1" } << QString() << -1 << true;
        QTest::newRow("special journal on no row") << QStringList { "Unfiled" } << QString() << -1 << false;
        QTest::newRow("subjournal between top-level rows") << QStringList { "A1" } << QString() << 0 << false;
        // The unknown identifier is skipped and B alone decides.
        QTest::newRow("unknown identifier passed over") << QStringList { "Folder-gone", "B" } << "A" << -1 << true;
    }
    void journalDropRules()
    {
        QFETCH(QStringList, dragged);
        QFETCH(QString, target);
        QFETCH(int, childIndex);
        QFETCH(bool, offered);
        QStringList identifiers;
        for (const QString &name : dragged)
            identifiers << id(name);
        const auto data = payload(JournalType, KeyedArchive::archiveList(identifiers));
        // An empty target stands for no row; any named target must exist in the model.
        const Folder *item = target.isEmpty() ? nullptr : folder(target);
        QVERIFY(target.isEmpty() || item);
        QCOMPARE(m_sidebar->outlineViewValidateDrop(m_sidebar->outlineView(), data.get(), item, childIndex),
            offered ? Qt::MoveAction : Qt::IgnoreAction);
        // Another outline view is answered nothing.
        QTreeView other;
        QCOMPARE(m_sidebar->outlineViewValidateDrop(&other, data.get(), item, childIndex), Qt::IgnoreAction);
        QVERIFY(!m_sidebar->outlineViewAcceptDrop(&other, data.get(), item, childIndex));
    }

    // Entries may go onto Unfiled, the user's journals and the Trash.
    void entryDropRules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("offered");
        QTest::newRow("Unfiled") << ListViewUTI::noteIdentifiers << "Unfiled" << true;
        QTest::newRow("a journal") << ListViewUTI::noteIdentifiers << "A1x" << true;
        QTest::newRow("Trash") << ListViewUTI::noteIdentifiers << "Trash" << true;
        QTest::newRow("All Journals") << ListViewUTI::noteIdentifiers << "All" << false;
        QTest::newRow("smart journal") << ListViewUTI::noteIdentifiers << "S" << false;
        QTest::newRow("singular type") << ListViewUTI::noteIdentifier << "B" << true;
        QTest::newRow("unknown type") << "text/plain" << "B" << false;
    }
    void entryDropRules()
    {
        QFETCH(QString, type);
        QFETCH(QString, target);
        QFETCH(bool, offered);
        // Validation looks only at the format and target, so "Note-1" need not exist.
        const auto data = payload(type, KeyedArchive::archiveList(QStringList { "Note-1" }));
        QCOMPARE(m_sidebar->outlineViewValidateDrop(m_sidebar->outlineView(), data.get(), folder(target), -1),
            offered ? Qt::MoveAction : Qt::IgnoreAction);
        // Between rows, entries are refused even where they could go onto the row.
        QCOMPARE(m_sidebar->outlineViewValidateDrop(m_sidebar->outlineView(), data.get(), folder(target), 1),
            Qt::IgnoreAction);
        // Mime data without a known format is refused.
        QMimeData empty;
        QCOMPARE(m_sidebar->outlineViewValidateDrop(m_sidebar->outlineView(), &empty, folder(target), -1),
            Qt::IgnoreAction);
    }

    // A payload is read as a list of identifier texts and nothing else.
    void payloadsReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("data");
        // None of these is a list made only of identifier texts.
        QTest::newRow("not an archive") << QByteArray("Folder-1");
        QTest::newRow("a keyed map") << KeyedArchive::archive({ { "root", QStringList { "Folder-1" } } });
        QTest::newRow("a list of numbers") << KeyedArchive::archiveList(QVariantList { 1, 2 });
        QTest::newRow("a mixed list") << KeyedArchive::archiveList(QVariantList { QStringLiteral("x"), 2 });
        QTest::newRow("nothing") << QByteArray();
    }
    void payloadsReadStrictly()
    {
        QFETCH(QByteArray, data);
        const auto journals = payload(JournalType, data);
        QCOMPARE(m_sidebar->outlineViewValidateDrop(m_sidebar->outlineView(), journals.get(), folder("B"), -1),
            Qt::IgnoreAction);
        QVERIFY(!m_sidebar->outlineViewAcceptDrop(m_sidebar->outlineView(), journals.get(), folder("B"), -1));
        const auto entries = payload(ListViewUTI::noteIdentifiers, data);
        QVERIFY(!m_sidebar->outlineViewAcceptDrop(m_sidebar->outlineView(), entries.get(), folder("B"), -1));
        // Refused entry payloads never reach the host.
        QVERIFY(m_host.moves.isEmpty());
        // The empty list is refused too.
        const auto none = payload(JournalType, KeyedArchive::archiveList(QStringList()));
        QCOMPARE(m_sidebar->outlineViewValidateDrop(m_sidebar->outlineView(), none.get(), folder("B"), -1),
            Qt::IgnoreAction);
    }

    // A journal the store does not move (gone since the drag began) is not reported as dropped.
    void refusedJournalMoveIsNotTaken()
    {
        const auto gone = payload(JournalType, KeyedArchive::archiveList(QStringList { QStringLiteral("Folder-gone") }));
        // Validation does not check that the journal still exists, so the move is offered; only
        // the accept step finds the store moved nothing.
        QCOMPARE(m_sidebar->outlineViewValidateDrop(m_sidebar->outlineView(), gone.get(), folder("B"), -1),
            Qt::MoveAction);
        QVERIFY(!m_sidebar->outlineViewAcceptDrop(m_sidebar->outlineView(), gone.get(), folder("B"), -1));
        // A is still a top-level row; the refused drop disturbed nothing.
        QCOMPARE(indexOf("A").parent(), QModelIndex());
    }

    // A subjournal dragged onto a top-level journal becomes its child, with its own subjournals;
    // the rows follow and stay expanded and selected where they were.
    void journalDraggedUnderAnother()
    {
        // Selected before the move so the selection can be checked afterwards.
        m_sidebar->selectFolderWithIdentifier(id("A1x"));
        QMimeData data;
        const QList<Folder> dragged { *folder("A1") };
        // The payload carries exactly one format, holding just A1's identifier.
        QVERIFY(m_sidebar->outlineViewWriteItemsToPasteboard(m_sidebar->outlineView(), dragged, &data));
        QCOMPARE(data.formats(), QStringList(JournalType));
        QCOMPARE(KeyedArchive::unarchiveStringList(data.data(JournalType)), QStringList(id("A1")));

        // Near the edge of a row the drop would go between rows: refused.
        const QRect rowB = m_sidebar->outlineView()->visualRect(indexOf("B"));
        // The row's top edge counts as between rows: neither offered nor taken, and A1 keeps its
        // parent.
        QCOMPARE(dragAndDrop(data, QPoint(rowB.center().x(), rowB.top())), std::make_pair(false, false));
        QCOMPARE(m_library->store().journals().folder(id("A1"))->parentIdentifier, id("A"));

        // Hovering over B's centre first, to check that the view highlights B as the drop target
        // before anything is dropped.
        QDragEnterEvent enter(centreOf("B"), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent over(centreOf("B"), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &over);
        QCOMPARE(m_sidebar->outlineView()->dropTargetIndex(), indexOf("B"));
        QCOMPARE(dragAndDrop(data, centreOf("B")), std::make_pair(true, true));
        // The highlight is cleared once the drop is done.
        QVERIFY(!m_sidebar->outlineView()->dropTargetIndex().isValid());

        QCOMPARE(m_library->store().journals().folder(id("A1"))->parentIdentifier, id("B"));
        // A1x keeps A1 as its parent, so the whole subtree moved together.
        QCOMPARE(m_library->store().journals().folder(id("A1x"))->parentIdentifier, id("A1"));
        QCOMPARE(indexOf("A1").parent(), indexOf("B"));
        QCOMPARE(indexOf("A1x").parent(), indexOf("A1"));
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), id("A1x"));

        // Dragged back onto its own child now: refused, nothing changes.
        QMimeData again;
        QVERIFY(m_sidebar->outlineViewWriteItemsToPasteboard(m_sidebar->outlineView(), { *folder("B") }, &again));
        // B is now A1x's grandparent, so dropping B there would put it below itself.
        QCOMPARE(dragAndDrop(again, centreOf("A1x")), std::make_pair(false, false));
        QCOMPARE(m_library->store().journals().folder(id("B"))->parentIdentifier.value_or(QString()), QString());
    }

    // Dragging a journal out of the tree shows its row as the drag picture and carries its identifier.
    void journalDragShowsPicture()
    {
        std::optional<QStringList> dragged;
        QSize picture;
        // Queued before the drag starts. When it runs, it reads any drag found under the view and
        // cancels it, so the test is not left holding a drag open.
        QTimer::singleShot(0, this, [&] {
            if (auto *running = m_sidebar->outlineView()->findChild<QDrag *>()) {
                dragged = KeyedArchive::unarchiveStringList(running->mimeData()->data(JournalType));
                picture = running->pixmap().size();
            }
            QDrag::cancel();
        });
        const QPoint from = centreOf("B");
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        // The view goes into its dragging state on a first move and starts the drag on the next.
        for (const int step : { 1, 3 })
            QTest::mouseMove(viewport(), from + QPoint(0, step * QApplication::startDragDistance()));
        // Released at the start point, then events and deferred deletions are processed so the
        // finished drag is done with before the checks.
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(dragged, QStringList(id("B")));
        QVERIFY(!picture.isEmpty());
        // The picture is one row tall, matching B's row.
        QCOMPARE(picture.height(), m_sidebar->outlineView()->visualRect(indexOf("B")).height());
    }

    // A subjournal dropped on the empty space below the journals, or on All Journals, becomes a
    // top-level journal with its own subjournals; entries dropped there are refused.
    void journalDraggedToTopLevel()
    {
        // Precondition left by the previous test: A1x is still under A1.
        QCOMPARE(m_library->store().journals().folder(id("A1x"))->parentIdentifier, id("A1"));
        // Four pixels above the viewport's bottom, below every row, as the next check confirms.
        const QPoint below(20, viewport()->height() - 4);
        QVERIFY(!m_sidebar->outlineView()->indexAt(below).isValid());

        QMimeData entries;
        entries.setData(ListViewUTI::noteIdentifiers, KeyedArchive::archiveList(QStringList { "Note-1" }));
        // Entries have no journal to go to on empty space.
        QCOMPARE(dragAndDrop(entries, below), std::make_pair(false, false));

        QMimeData deepest;
        QVERIFY(m_sidebar->outlineViewWriteItemsToPasteboard(m_sidebar->outlineView(), { *folder("A1x") }, &deepest));
        QCOMPARE(dragAndDrop(deepest, below), std::make_pair(true, true));
        QVERIFY(m_library->store().journals().folder(id("A1x"))->parentIdentifier.value_or(QString()).isEmpty());
        QCOMPARE(indexOf("A1x").parent(), QModelIndex());
        // Already at the top level: nothing to do there.
        QCOMPARE(dragAndDrop(deepest, below), std::make_pair(false, false));

        // An entry in A1 shows that a journal's entries stay with it when it moves.
        m_library->addEntries({ { id("A1"), "kept", QString(), QDateTime(QDate(2016, 2, 1), QTime(9, 0), Qt::UTC) } });
        QMimeData middle;
        QVERIFY(m_sidebar->outlineViewWriteItemsToPasteboard(m_sidebar->outlineView(), { *folder("A1") }, &middle));
        // On All Journals a subjournal goes to the top level, like a drop on empty space.
        QCOMPARE(dragAndDrop(middle, centreOf("All")), std::make_pair(true, true));
        QVERIFY(m_library->store().journals().folder(id("A1"))->parentIdentifier.value_or(QString()).isEmpty());
        QCOMPARE(indexOf("A1").parent(), QModelIndex());
        QCOMPARE(m_library->store().journals().noteCount(id("A1")), 1);
    }

    // Entries dragged from the list onto a journal of the sidebar are moved there by the list; on
    // All Journals they are refused.
    void entriesDraggedFromTheList()
    {
        const QDateTime day = QDateTime(QDate(2016, 3, 1), QTime(12, 0), Qt::UTC);
        const QStringList entries = m_library->addEntries({
            { Unfiled, "one", QString(), day },
            { Unfiled, "two", QString(), day.addDays(1) },
            { Unfiled, "three", QString(), day.addDays(2) },
        });
        ListViewController list(m_library->store());
        // The list shows only Unfiled's entries.
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        m_host.list = &list;
        // Selects the first and third entries and leaves the second.
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[0], entries[2] }, false);
        QMimeData data;
        // With an empty index list the payload still carries the two selected entries, as the move
        // below shows.
        QVERIFY(list.tableViewWriteRowsWithIndexesToPasteboard(list.tableView(), {}, &data));

        QCOMPARE(dragAndDrop(data, centreOf("All")), std::make_pair(false, false));
        QVERIFY(m_host.moves.isEmpty());
        QCOMPARE(dragAndDrop(data, centreOf("A1x")), std::make_pair(true, true));
        // The host gets them in the order the list wrote them, third before first.
        QCOMPARE(m_host.moves, QStringList(entries[2] + "," + entries[0] + " -> " + id("A1x")));
        QCOMPARE(m_library->store().entries().note(entries[0])->folderIdentifier, id("A1x"));
        QCOMPARE(m_library->store().entries().note(entries[1])->folderIdentifier, Unfiled);
        QCOMPARE(m_library->store().entries().note(entries[2])->folderIdentifier, id("A1x"));
        // Besides group rows, only the unmoved second entry remains in Unfiled's list.
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), 1);

        // Without a host the drop is still taken and nothing moves.
        m_sidebar->setDelegate(nullptr);
        QMimeData rest;
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entries[1] }, false);
        QVERIFY(list.tableViewWriteRowsWithIndexesToPasteboard(list.tableView(), {}, &rest));
        // With no delegate the drop onto the Trash is still taken, but the entry stays in Unfiled.
        QCOMPARE(dragAndDrop(rest, centreOf("Trash")), std::make_pair(true, true));
        QCOMPARE(m_library->store().entries().note(entries[1])->folderIdentifier, Unfiled);
    }
};

QTEST_MAIN(tst_SourceDragAndDrop)
#include "tst_SourceDragAndDrop.moc"
